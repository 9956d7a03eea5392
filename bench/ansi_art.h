// A generated ANSI art file of about the given size: colour changes, cursor moves, block
// characters and text, in lines of at most 255 bytes as the display path writes them.
#pragma once

#include <random>
#include <string>
#include <vector>

inline std::vector<std::string> ansi_art_lines(std::size_t total_bytes) {
    std::mt19937 random(437);
    const char* colours[] = {"\x1b[0;1;31m", "\x1b[0;32;44m", "\x1b[1;33m",
                             "\x1b[0m",      "\x1b[5;36;41m", "\x1b[37m"};
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (size < total_bytes) {
        std::string line;
        if (random() % 8 == 0)
            line += "\x1b[" + std::to_string(1 + random() % 23) + ";" +
                    std::to_string(1 + random() % 60) + "H";
        while (line.size() < 200) {
            line += colours[random() % std::size(colours)];
            int run = 2 + static_cast<int>(random() % 12);
            for (int i = 0; i < run; ++i)
                line += random() % 3 ? static_cast<char>(0xB0 + random() % 4)
                                     : static_cast<char>('A' + random() % 26);
            if (random() % 10 == 0) line += "\x1b[2C";
        }
        line += "\r\n";
        size += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}
