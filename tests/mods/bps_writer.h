/*
 * Builds a patch as a growing byte buffer: the constructor writes the header, the chained calls
 * append actions, and finish or finish_with returns a copy with the footer added. Nothing is
 * checked against the declared sizes or the images, so tests can also express invalid patches. The
 * bytes method gives the buffer without a footer.
 */
#pragma once
// A small BPS patch writer for tests and benchmarks: actions are appended one by one and finish()
// adds the footer with the CRC-32 values of the given images.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zrv::test {

class BpsWriter {
public:
    BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata = {}) {
        bytes_ = {'B', 'P', 'S', '1'};
        number(source_size);
        number(target_size);
        number(metadata.size());
        bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
    }

    // The format's variable-length number.
    BpsWriter& number(uint64_t value) {
        for (;;) {
            // Seven bits go out per byte, lowest first, and the top bit marks the last byte.
            const uint8_t low = value & 0x7F;
            value >>= 7;
            if (value == 0) {
                bytes_.push_back(0x80 | low);
                return *this;
            }
            bytes_.push_back(low);
            // Taking one off gives each value a single encoding. 128 becomes 00 80, and 300
            // becomes 2C 81: 44 first, then 2 less 1.
            value--;
        }
    }
    BpsWriter& raw(const std::vector<uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // The length is stored less one, so it must be at least 1. A source read of 4 gives 3 << 2 | 0
    // = 12, written as 8C.
    BpsWriter& action(uint64_t kind, uint64_t length) { return number(((length - 1) << 2) | kind); }
    BpsWriter& source_read(uint64_t length) { return action(0, length); }
    BpsWriter& target_read(const std::vector<uint8_t>& data) { return action(1, data.size()).raw(data); }
    BpsWriter& source_copy(uint64_t length, int64_t offset) { return action(2, length).offset(offset); }
    BpsWriter& target_copy(uint64_t length, int64_t offset) { return action(3, length).offset(offset); }
    // The sign goes in the lowest bit and the magnitude above it: 12 becomes 24 and -8 becomes 17.
    BpsWriter& offset(int64_t delta) {
        return number(delta < 0 ? (static_cast<uint64_t>(-delta) << 1) | 1 : static_cast<uint64_t>(delta) << 1);
    }

    std::vector<uint8_t> finish(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) const {
        return finish_with(crc_of(source), crc_of(target));
    }
    // The patch CRC is computed unless given.
    std::vector<uint8_t> finish_with(uint32_t source_crc, uint32_t target_crc) const {
        std::vector<uint8_t> out = bytes_;
        le32(out, source_crc);
        le32(out, target_crc);
        // The patch CRC covers everything before it, including the two CRCs just appended.
        le32(out, crc_of(out));
        return out;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    static uint32_t crc_of(const std::vector<uint8_t>& data) {
        return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    }

private:
    static void le32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace zrv::test
