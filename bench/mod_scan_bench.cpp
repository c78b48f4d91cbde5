// The scan of a mods folder that holds three bombed archives, as every start runs it: how long it takes
// and how much memory it holds afterwards and at its peak.
//   bench_mod_scan manifests   each archive's mod.json inflates to 256 MiB; no game takes mods (this
//                              program's case: the scan still opens every archive)
//   bench_mod_scan thumbnails  a game takes mods; each archive's mod.json is sound but its thumb.dds and
//                              thumb.png inflate to 256 MiB each
// One case per run, so that the peak is the case's own.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/process_memory.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint32_t kBomb = 256u << 20;
constexpr int kArchives = 3;

double megabytes(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

std::vector<uint8_t> bombed_archive(bool thumbnails, int index) {
    nlohmann::json manifest = zrv::test::minimal_manifest();
    manifest["id"] = "bomb" + std::to_string(index);
    std::vector<zrv::test::ZipMember> members;
    if (thumbnails) members.push_back({"mod.json", zrv::test::bytes_of_json(manifest)});
    else members.push_back(zrv::test::zero_bomb("mod.json", kBomb));
    members.push_back(zrv::test::zero_bomb("thumb.dds", kBomb));
    members.push_back(zrv::test::zero_bomb("thumb.png", kBomb));
    return zrv::test::make_zip(members);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "manifests";
    if (kind != "manifests" && kind != "thumbnails") {
        std::printf("uso: bench_mod_scan [manifests|thumbnails]\n");
        return 2;
    }
    const bool thumbnails = kind == "thumbnails";
    zrv::test::TempFolder data;
    recomp::set_config_path(data.path());
    fs::create_directories(data.path() / "mods");
    fs::create_directories(data.path() / "mod_config");
    size_t archive_bytes = 0;
    for (int i = 0; i < kArchives; i++) {
        const std::vector<uint8_t> archive = bombed_archive(thumbnails, i);
        archive_bytes += archive.size();
        zrv::test::write_bytes(data.path() / "mods" / ("bomb" + std::to_string(i) + ".zrm"), archive);
    }

    recomp::mods::ModContext context;
    if (thumbnails) context.register_mod_game("zrv");
    const zrv::bench::ProcessMemory before = zrv::bench::process_memory();
    const Clock::time_point t0 = Clock::now();
    const std::vector<recomp::mods::ModOpenErrorDetails> errors = context.scan_mod_folder(data.path() / "mods");
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const zrv::bench::ProcessMemory after = zrv::bench::process_memory();

    std::printf("mod_scan %s: %d archives of %zu KB in all, %zu refused, %zu opened\n", kind.c_str(), kArchives,
                archive_bytes / 1024, errors.size(), context.num_opened_mods());
    for (const recomp::mods::ModOpenErrorDetails& e : errors) {
        std::printf("mod_scan %s:   %s (%s)\n", kind.c_str(), recomp::mods::mod_open_error_to_string(e.error).c_str(),
                    e.error_param.c_str());
    }
    std::printf("mod_scan %s: %.3f s (%.3f s per archive); memory held %+.1f MB, peak %+.1f MB\n", kind.c_str(),
                seconds, seconds / kArchives, megabytes(after.resident) - megabytes(before.resident),
                megabytes(after.peak) - megabytes(before.resident));
    return 0;
}
