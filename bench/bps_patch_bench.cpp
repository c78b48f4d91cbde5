// apply_bps_patch rebuilding a 32 MiB image (mostly source runs, some patch bytes and copies of
// earlier output) against a plain copy of the same 32 MiB, in the same run. Prints both times (best of
// several rounds) and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/src/mods/bps_patch.h"
#include "tests/mods/bps_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageSize = 32u << 20;
constexpr size_t kBlock = 64u << 10;
constexpr int kRounds = 9;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Each 64 KiB block: 48 KiB read in place, 12 KiB copied from elsewhere in the source, 1 KiB of new
// bytes from the patch and 3 KiB copied from output written 32 KiB before.
std::vector<uint8_t> build_patch(const std::vector<uint8_t>& source, std::vector<uint8_t>& image) {
    zrv::test::BpsWriter writer(source.size(), source.size());
    int64_t source_pos = 0, target_pos = 0;
    for (size_t block = 0; block < kImageSize; block += kBlock) {
        writer.source_read(48u << 10);
        image.insert(image.end(), source.begin() + image.size(), source.begin() + image.size() + (48u << 10));

        const int64_t from = static_cast<int64_t>((block * 7 + 4096) % (kImageSize - kBlock));
        writer.source_copy(12u << 10, from - source_pos);
        image.insert(image.end(), source.begin() + from, source.begin() + from + (12u << 10));
        source_pos = from + (12u << 10);

        std::vector<uint8_t> fresh(1u << 10);
        for (size_t i = 0; i < fresh.size(); i++) fresh[i] = static_cast<uint8_t>(block + i * 31);
        writer.target_read(fresh);
        image.insert(image.end(), fresh.begin(), fresh.end());

        const int64_t back = static_cast<int64_t>(image.size()) - (32u << 10);
        writer.target_copy(3u << 10, back - target_pos);
        const std::vector<uint8_t> copied(image.begin() + back, image.begin() + back + (3u << 10));
        image.insert(image.end(), copied.begin(), copied.end());
        target_pos = back + (3u << 10);
    }
    return writer.finish(source, image);
}

}  // namespace

int main() {
    std::vector<uint8_t> source(kImageSize);
    for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::vector<uint8_t> image;
    image.reserve(kImageSize);
    const std::vector<uint8_t> patch = build_patch(source, image);

    double patch_best = 1e30, copy_best = 1e30;
    for (int round = 0; round < kRounds; round++) {
        auto t0 = Clock::now();
        std::vector<uint8_t> target;
        if (recomp::mods::apply_bps_patch(source, patch, target) != recomp::mods::BpsResult::Ok || target != image) {
            std::printf("bps_patch: the patch did not rebuild the image\n");
            return 1;
        }
        patch_best = std::min(patch_best, seconds_since(t0));

        t0 = Clock::now();
        std::vector<uint8_t> copy(source.begin(), source.end());
        copy_best = std::min(copy_best, seconds_since(t0));
        if (copy.size() != source.size()) return 1;
    }
    std::printf("bps_patch: patch of %zu bytes rebuilds %zu bytes\n", patch.size(), image.size());
    std::printf("bps_patch: apply_bps_patch %.2f ms, plain copy %.2f ms, ratio %.2f\n", patch_best * 1e3,
                copy_best * 1e3, patch_best / copy_best);
    return 0;
}
