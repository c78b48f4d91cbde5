#pragma once
// Small text files by UTF-8 path: read as lines, and rewritten safely (a temporary file moved over
// the old one), so an interrupted write never leaves a half-written file behind.
#include <string>
#include <vector>

namespace zrv::shell {

// The file's lines without their line breaks (a carriage return before the break is dropped, as
// text mode does on Windows). False when the file cannot be opened or read.
bool read_text_lines(const std::string& utf8_path, std::vector<std::string>& lines);

// Writes every line followed by a line break in text mode into path + ".temp", puts it on the disk
// and moves it over the file. On failure the old file stays as it was, the temporary file is
// removed and `error` says why.
bool write_text_lines_replacing(const std::string& utf8_path, const std::vector<std::string>& lines,
                                std::string& error);

}  // namespace zrv::shell
