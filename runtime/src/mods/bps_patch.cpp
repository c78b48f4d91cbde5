#include "runtime/src/mods/bps_patch.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace recomp::mods {

namespace {

constexpr size_t kFooterSize = 12;

// Reads the patch front to back; every read is checked against its end.
class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> patch) : patch_(patch) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return patch_.size() - pos_; }
    const uint8_t* here() const { return patch_.data() + pos_; }
    void skip(size_t n) { pos_ += n; }

    // The format's variable-length number; nothing when it runs past the end or beyond 64 bits.
    std::optional<uint64_t> number() {
        uint64_t value = 0, shift = 1;
        while (pos_ < patch_.size()) {
            const uint8_t b = patch_[pos_++];
            uint64_t part = 0;
            if (__builtin_mul_overflow(static_cast<uint64_t>(b & 0x7F), shift, &part) ||
                __builtin_add_overflow(value, part, &value))
                return std::nullopt;
            if (b & 0x80) return value;
            if (__builtin_mul_overflow(shift, uint64_t{128}, &shift) || __builtin_add_overflow(value, shift, &value))
                return std::nullopt;
        }
        return std::nullopt;
    }

private:
    std::span<const uint8_t> patch_;
    size_t pos_ = 0;
};

// Moves a copy position by a signed offset (lowest bit: sign); nothing when it would pass limit or 0.
std::optional<uint64_t> moved(uint64_t position, uint64_t offset_number, uint64_t limit) {
    const uint64_t magnitude = offset_number >> 1;
    if (offset_number & 1) {
        if (magnitude > position) return std::nullopt;
        return position - magnitude;
    }
    if (magnitude > limit || position > limit - magnitude) return std::nullopt;
    return position + magnitude;
}

uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const auto n = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

// Runs the actions after the header. Without `out` only their checks run and `produced` counts what
// they would build; with it they also build it, reserved up front to `produced`.
bool run_actions(std::span<const uint8_t> source, std::span<const uint8_t> patch, PatchReader in,
                 std::vector<uint8_t>* out, uint64_t& produced) {
    produced = 0;
    uint64_t source_pos = 0, target_pos = 0;
    while (in.position() + kFooterSize < patch.size()) {
        const auto word = in.number();
        if (!word) return false;
        const uint64_t length = (*word >> 2) + 1;
        // Room for length more bytes without passing the size cap.
        if (length > kBpsMaxTargetSize - produced) return false;
        switch (*word & 3) {
            case 0: {  // SourceRead: the source bytes at the same place
                if (produced > source.size() || length > source.size() - produced) return false;
                if (out) out->insert(out->end(), source.data() + produced, source.data() + produced + length);
                break;
            }
            case 1: {  // TargetRead: bytes of the patch itself
                if (length > in.remaining()) return false;
                if (out) out->insert(out->end(), in.here(), in.here() + length);
                in.skip(length);
                break;
            }
            case 2: {  // SourceCopy
                const auto offset = in.number();
                if (!offset) return false;
                const auto from = moved(source_pos, *offset, source.size());
                if (!from || length > source.size() - *from) return false;
                if (out) out->insert(out->end(), source.data() + *from, source.data() + *from + length);
                source_pos = *from + length;
                break;
            }
            default: {  // TargetCopy: byte by byte from what is written, so an overlap repeats a pattern
                const auto offset = in.number();
                if (!offset) return false;
                const auto from = moved(target_pos, *offset, produced);
                if (!from || *from >= produced) return false;
                if (out) {
                    const size_t start = out->size();
                    out->resize(start + length);
                    uint8_t* data = out->data();
                    if (*from + length <= start) {
                        std::memcpy(data + start, data + *from, length);
                    } else {
                        for (uint64_t i = 0; i < length; i++) data[start + i] = data[*from + i];
                    }
                }
                target_pos = *from + length;
                break;
            }
        }
        produced += length;
    }
    return in.position() + kFooterSize == patch.size();
}

}  // namespace

BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target) {
    if (patch.size() < 5 || std::memcmp(patch.data(), "BPS1", 4) != 0) return BpsResult::InvalidPatch;
    PatchReader in(patch);
    in.skip(4);
    const auto source_size = in.number();
    const auto target_size = in.number();
    const auto metadata_size = in.number();
    if (!source_size || !target_size || !metadata_size || *metadata_size >= in.remaining())
        return BpsResult::InvalidPatch;
    in.skip(*metadata_size);
    if (*source_size != source.size()) return BpsResult::SourceSizeMismatch;

    // The declared target size is not trusted for the reservation: the actions' checks run first (a few
    // steps per action, whatever the lengths), and what they build is what is reserved. A small patch
    // that declares a huge image reserves nothing for it.
    uint64_t produced = 0;
    if (!run_actions(source, patch, in, nullptr, produced)) return BpsResult::InvalidPatch;
    std::vector<uint8_t> out;
    out.reserve(size_t(produced));
    if (!run_actions(source, patch, in, &out, produced)) return BpsResult::InvalidPatch;
    // Only the image's own CRC is compared: a damaged patch, or one made for another image of the same
    // size, must not become the image the game runs on.
    if (crc32_of(out) != read_le32(patch.data() + patch.size() - 8)) return BpsResult::InvalidPatch;
    target = std::move(out);
    return BpsResult::Ok;
}

}  // namespace recomp::mods
