/*
 * Moves whole files to and from byte vectors, makes recognisable test data and captures printed
 * text, so pak tests can compare disk contents and messages exactly.
 */
#pragma once
// File helpers shared by the pak tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zrv::test {

inline void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty vector, so check existence separately where that
    // matters.
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    // Values wrap at 256: seed 1 gives 1, 8, 15 and so on.
    for (size_t i = 0; i < size; i++) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Runs `body` and returns what it printed on standard output.
template <typename Body>
std::string printed_by(Body&& body) {
    // Flushing first keeps earlier buffered text out of the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

inline int count_lines_with(const std::string& text, const std::string& needle) {
    int n = 0;
    // Counts occurrences, so two on one line count as two.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

}  // namespace zrv::test
