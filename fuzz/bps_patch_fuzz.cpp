// "patch.bps" of a patch mod, applied to a fixed image of 4,096 bytes: a refused patch leaves the
// target as it was, an applied one builds no more than the largest image allowed.
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "runtime/src/mods/bps_patch.h"

namespace zrv::fuzz {

int bps_patch_input(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> source = [] {
        std::vector<uint8_t> bytes(4096);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
        return bytes;
    }();
    const std::vector<uint8_t> untouched = {0x5A, 0xA5};
    std::vector<uint8_t> target = untouched;
    const recomp::mods::BpsResult result = recomp::mods::apply_bps_patch(source, {data, size}, target);
    if (result == recomp::mods::BpsResult::Ok) {
        require(target.size() <= recomp::mods::kBpsMaxTargetSize, "a patch built an image past the limit");
    } else {
        require(target == untouched, "a refused patch changed the target");
    }
    return 0;
}

}  // namespace zrv::fuzz
