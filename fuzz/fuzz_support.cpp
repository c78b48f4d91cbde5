/*
 * Holds what the harnesses share: a block of game memory, a scratch folder, a file writer and the
 * check that stops a run. Memory and folder are function-local statics, made on the first call and
 * kept until the process ends, so whatever one input leaves there is still present for the next
 * unless a harness overwrites it.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/game_memory.h"
#include "fuzz/fuzz_targets.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::fuzz {

uint8_t* fuzz_game_memory() {
    static uint8_t* rdram = [] {
        auto* base = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
        if (base == nullptr || !n64os::host::commit_memory(base, recomp::kGameMemoryCommit)) {
            std::fprintf(stderr, "fuzz: game memory could not be reserved\n");
            std::abort();
        }
        return base;
    }();
    return rdram;
}

const std::string& fuzz_folder() {
    // Removed with everything in it when the process ends normally.
    struct Folder {
        std::string path;
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(n64os::host::u8path(path), ec);
        }
    };
    static const Folder folder{[] {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned i = 0;; i++) {
            const std::filesystem::path p = base / ("zrv_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(i));
            std::error_code ec;
            // False also means the name already exists, perhaps left by a process that trapped, so
            // the loop tries the next number.
            if (std::filesystem::create_directory(p, ec)) return n64os::host::path_utf8(p);
        }
    }()};
    return folder.path;
}

void write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = n64os::host::open_file(path, "wb");
    if (f == nullptr) return;
    // A size of zero skips the write, but opening with "wb" has already created or emptied the
    // file.
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace zrv::fuzz
