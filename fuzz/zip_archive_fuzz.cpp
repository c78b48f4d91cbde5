// A mod archive: any bytes, opened from memory and from a file. Both forms agree on every member a mod
// is asked for, a member that reads respects the size cap, and a small limit refuses a member whole.
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "kit/zip/zip_reader.h"
#include "n64os/src/host/paths.h"

namespace zrv::fuzz {

int zip_archive_input(const uint8_t* data, size_t size) {
    constexpr uint64_t kSmallLimit = 64;
    static const char* const kNames[] = {"mod.json",  "mod_syms.bin", "mod_binary.bin", "patch.bps",
                                         "thumb.dds", "thumb.png",    "a",              ""};
    zip::ZipReader from_memory;
    const zip::OpenResult opened = from_memory.open_memory(data, size);
    const std::string path = fuzz_folder() + "/archive.zrm";
    write_whole_file(path, data, size);
    zip::ZipReader from_file;
    require(from_file.open_file(n64os::host::u8path(path)) == opened, "the file and the bytes open differently");
    if (opened != zip::OpenResult::Ok) return 0;
    for (const char* name : kNames) {
        std::vector<uint8_t> a, b, small;
        const zip::ReadResult read_a = from_memory.read(name, a);
        const zip::ReadResult read_b = from_file.read(name, b);
        require(read_a == read_b && a == b, "the file and the bytes read differently");
        require(read_a == zip::ReadResult::Ok ? a.size() <= zip::kMaxMemberSize : a.empty(),
                "a failed or oversized read left bytes");
        require((read_a == zip::ReadResult::Absent) != from_memory.contains(name),
                "a member read that the archive does not contain");
        // A limit below the recorded size refuses the member whole; one it fits within reads it alike.
        const zip::ReadResult limited = from_memory.read(name, small, kSmallLimit);
        require(limited == zip::ReadResult::TooLarge ? read_a != zip::ReadResult::Absent && small.empty()
                                                     : limited == read_a && small == a,
                "a read within a limit differs from the whole read");
    }
    return 0;
}

}  // namespace zrv::fuzz
