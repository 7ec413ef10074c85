// Helpers shared by the game-file tools' tests: what the engine prints while
// a piece of code runs, and reading and writing whole files.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "globals.h"

// Runs `f` with the engine's output going to a scratch file; returns the text.
inline std::string printed(const std::function<void()>& f) {
    FILE* saved = output_stream;
    FILE* scratch = tmpfile();
    output_stream = scratch;
    f();
    output_stream = saved;
    std::string text;
    rewind(scratch);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, scratch)) > 0;) text.append(chunk, n);
    fclose(scratch);
    return text;
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}
