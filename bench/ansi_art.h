// Generated ANSI files of about the given size: long coloured lines that wrap on an
// 80-column screen (colour changes, cursor moves, block characters and text, in lines of at
// most 255 bytes as the display path writes them), and art drawn within 80 columns.
#pragma once

#include <algorithm>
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

// Art within the screen: each line 79 columns of block characters and letters in colour
// runs (a cursor move over blanks among them), then CR LF, so that nothing wraps and the
// screen scrolls a row a line.
inline std::vector<std::string> ansi_art_80_lines(std::size_t total_bytes) {
    std::mt19937 random(80);
    const char* colours[] = {"\x1b[0;1;34m", "\x1b[0;36;44m", "\x1b[1;37m",
                             "\x1b[0m",      "\x1b[33;41m",   "\x1b[0;35m"};
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (size < total_bytes) {
        std::string line;
        int columns = 0;
        while (columns < 79) {
            line += colours[random() % std::size(colours)];
            const int run = std::min(79 - columns, 3 + static_cast<int>(random() % 16));
            if (random() % 12 == 0) {
                line += "\x1b[" + std::to_string(run) + "C";
            } else {
                for (int i = 0; i < run; ++i)
                    line += random() % 4 ? static_cast<char>(0xDB + random() % 5)
                                         : static_cast<char>('a' + random() % 26);
            }
            columns += run;
        }
        line += "\r\n";
        size += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The two kinds by number, for benchmarks that take both: 0 long wrapping lines, 1 art
// within 80 columns.
inline std::vector<std::string> ansi_file_lines(int kind, std::size_t total_bytes) {
    return kind == 0 ? ansi_art_lines(total_bytes) : ansi_art_80_lines(total_bytes);
}

inline const char* ansi_file_name(int kind) {
    return kind == 0 ? "long coloured lines" : "80-column art";
}
