/*
 * Reads a whole file into memory and cuts it into lines, and writes lines back by way of a
 * temporary file next to the target. The target is touched only by the final replacement, after
 * the temporary file has been written, synced and closed without error.
 */
#include "shell/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "n64os/src/host/file_replace.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::shell {

bool read_text_lines(const std::string& utf8_path, std::vector<std::string>& lines) {
    lines.clear();
    // Binary, so that a stray ^Z does not end the text early; line breaks are handled below.
    std::FILE* f = n64os::host::open_file(utf8_path, "rb");
    if (!f) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool read_failed = std::ferror(f) != 0;  // a folder opens on some systems but reads nothing
    std::fclose(f);
    if (read_failed) return false;
    size_t start = 0;
    // A final line break does not add an empty line: "a\n" gives one line and "a\n\nb" gives
    // three. An empty file gives none and still counts as read.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t len = end - start;
        if (len > 0 && text[end - 1] == '\r') len--;
        lines.emplace_back(text, start, len);
        start = end + 1;
    }
    return true;
}

bool write_text_lines_replacing(const std::string& utf8_path, const std::vector<std::string>& lines,
                                std::string& error) {
    const std::string temp = utf8_path + ".temp";
    std::FILE* f = n64os::host::open_file(temp, "w");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    // Whole lines, NUL bytes included: what was read comes back out unchanged.
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    }
    // The data is synced before the replacement, so that the new name does not come to stand for
    // contents that are not yet on the disk.
    bool ok = !std::ferror(f) && n64os::host::sync_file(f);
    if (!ok) error = std::strerror(errno);
    // Closing can fail too. Testing ok second closes the file in every case, and keeps the first
    // error message.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && !n64os::host::replace_file_durably(n64os::host::u8path(temp), n64os::host::u8path(utf8_path))) {
        ok = false;
        error = "nao foi possivel substituir o arquivo";
    }
    if (!ok) {
        // The error code form keeps a failed removal from throwing, so the caller still gets the
        // original error.
        std::error_code ec;
        std::filesystem::remove(n64os::host::u8path(temp), ec);
    }
    return ok;
}

}  // namespace zrv::shell
