/*
 * Writes a replacement piece by piece, then tells dos_finish_replacement whether each piece went
 * out in full.
 */
#include "support/whole_file.h"

#include <algorithm>

#include "support/dos_files.h"

namespace support {

int write_whole_file(std::string_view name, std::string_view bytes) {
    int handle = dos_create_replacement(name);
    if (handle < 0) return last_open_error ? last_open_error : 2;
    bool whole = true;
    while (whole && !bytes.empty()) {
        // The count has 16 bits: 70000 bytes go as 65535 and then 4465.
        auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 65535));
        whole = dos_write(handle, bytes.data(), count) == count;
        bytes.remove_prefix(count);
    }
    return dos_finish_replacement(handle, whole);
}

}  // namespace support
