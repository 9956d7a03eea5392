// Reading a node status file of 250 nodes record by record: a buffer of 20 records per
// read, as the node list and the chat-request check use, against one record per read.
// Compare the two as a ratio within one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "menu/startup.h"
#include "platform/os/process.h"
#include "sysop/node_status.h"
#include "sysop/record_file.h"

namespace {

constexpr int nodes = 250;

std::string node_file() {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("portico-bench-nodes-" + std::to_string(::getpid())))
                           .string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int n = 1; n <= nodes; ++n) {
        std::string rec(sizeof(sysop::node_rec), ' ');
        rec.replace(2, std::to_string(n).size(), std::to_string(n));
        out << rec;
    }
    return path;
}

void BM_read_node_file(benchmark::State& state) {
    ::setenv("LOCALCON", "none", 1);
    platform::set_command_line({});
    menu::init_modules();
    const std::string path = node_file();
    const auto capacity = static_cast<std::uint16_t>(state.range(0));
    sysop::node_rec rec;
    for (auto _ : state) {
        sysop::rec_file f;
        sysop::rec_open(f, path, capacity, sizeof rec);
        int read = 0;
        while (sysop::rec_read(f, rec), !sysop::rec_status) ++read;
        sysop::rec_close(f);
        if (read != nodes) state.SkipWithError("records missing");
        benchmark::DoNotOptimize(rec);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_read_node_file)->Arg(sysop::node_buffer_records)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
