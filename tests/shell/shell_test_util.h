#pragma once
// Small helpers of the shell's tests: files by UTF-8 path and captured standard output.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "shell/options.h"

namespace zrv::test {

// The line break that text mode writes on this platform.
#ifdef _WIN32
inline constexpr const char* kTextLineBreak = "\r\n";
#else
inline constexpr const char* kTextLineBreak = "\n";
#endif

inline std::string read_bytes(const std::string& utf8_path) {
    std::ifstream in(n64os::host::u8path(utf8_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& utf8_path, const std::string& bytes) {
    std::ofstream out(n64os::host::u8path(utf8_path), std::ios::binary);
    out << bytes;
}

inline std::string join_path(const std::string& folder, const std::string& name) {
    return n64os::host::path_utf8(n64os::host::u8path(folder) / n64os::host::u8path(name));
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The option loop over a command line (the program name is put in front), from fresh option globals.
inline void parse_options(std::vector<std::string> args) {
    zrv::shell::reset_option_globals();
    zrv::shell::StartOptions start;
    std::string data_folder;
    args.insert(args.begin(), "zarvane");
    zrv::shell::parse_command_line(args, start, data_folder);
}

// A child's output with every line break as "\n" (text-mode output on Windows writes "\r\n").
inline std::string plain_lines(std::string text) {
    std::erase(text, '\r');
    return text;
}

inline std::string capture_stdout(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace zrv::test
