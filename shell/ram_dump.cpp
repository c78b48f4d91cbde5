/*
 * Writes the first 4 MB of game memory to a raw file and prints how it went. The run monitor calls
 * periodic_dump_name for numbered dumps and dump_ram_and_report for both kinds; the latter clears
 * errno, calls write_ram_dump and turns its reason into the log line. The caller's buffer must
 * hold at least kRamDumpBytes bytes.
 */
#include "shell/ram_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::shell {

std::optional<std::string> periodic_dump_name(const std::string& dir, int index) {
    char number[16];
    std::snprintf(number, sizeof(number), "%02d", index);
    // The suffix takes 11 bytes up to index 99, so a 588-byte folder gives exactly 599 and passes,
    // while 589 is refused.
    std::string name = dir + "/ram_" + number + ".bin";
    // A name cut to fit would be another file's name: refuse it instead.
    if (name.size() > kRamDumpNameMax) return std::nullopt;
    return name;
}

bool write_ram_dump(const std::string& utf8_path, const uint8_t* rdram, std::string& reason) {
    // The folder is created as --config creates the data folder; when that fails, the open says why.
    std::error_code ignored;
    const std::filesystem::path folder = n64os::host::u8path(utf8_path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    if (f == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const size_t written = std::fwrite(rdram, 1, kRamDumpBytes, f);
    // Saved at once, because fclose may overwrite errno before the short write is reported.
    const int write_errno = errno;
    // Closing writes out what the stream still buffers, so a full disk may show up only here.
    const bool closed = std::fclose(f) == 0;
    if (written != kRamDumpBytes) {
        reason = write_errno != 0 ? std::strerror(write_errno) : "gravacao incompleta";
        return false;
    }
    if (!closed) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool dump_ram_and_report(const std::string& utf8_path, const uint8_t* rdram, double t) {
    std::string reason;
    errno = 0;
    if (!write_ram_dump(utf8_path, rdram, reason)) {
        std::printf("[dump-ram %.2fs] ERRO: nao consegui gravar a RDRAM em %s: %s\n", t, utf8_path.c_str(),
                    reason.c_str());
        return false;
    }
    std::printf("[dump-ram %.2fs] RDRAM gravada em %s\n", t, utf8_path.c_str());
    return true;
}

}  // namespace zrv::shell
