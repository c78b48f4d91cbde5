#pragma once
// Cartridge-image patches in the BPS format ("patch.bps" of a patch mod).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace recomp::mods {

enum class BpsResult : int32_t { Ok = 0, InvalidPatch = 1, SourceSizeMismatch = 2 };

// Largest image a patch may build. The image is reserved once, for no more than the patch's actions
// build (its checks run before anything is reserved), whatever size it declares.
constexpr uint64_t kBpsMaxTargetSize = 256ull << 20;

// Builds the patched image. The target is replaced only on Ok, which also requires the built image to
// match the target CRC-32 in the patch's footer.
BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target);

}  // namespace recomp::mods
