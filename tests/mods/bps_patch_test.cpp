/*
 * Runs hand-built BPS patches through apply_bps_patch and compares both the result code and the
 * target buffer. A table covers malformed headers, copies out of range, extreme numbers and
 * checksums, with the patches assembled by BpsWriter. A separate test covers a long copy that
 * reads its own output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/src/mods/bps_patch.h"
#include "tests/mods/bps_writer.h"

using recomp::mods::apply_bps_patch;
using recomp::mods::BpsResult;
using zrv::test::BpsWriter;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

const std::vector<uint8_t> kSource = bytes_of("0123456789abcdef");
// Put into the target before each patch, so that a refused patch can be seen to leave the buffer
// untouched.
const std::vector<uint8_t> kPrevious = {0xEE, 0xEE};

struct Case {
    const char* name;
    std::vector<uint8_t> patch;
    BpsResult result;
    std::optional<std::vector<uint8_t>> image;  // the target on success
};

std::vector<Case> cases() {
    const size_t n = kSource.size();
    std::vector<Case> c;
    c.push_back({"magic alone", bytes_of("BPS1"), BpsResult::InvalidPatch, {}});
    {
        auto p = BpsWriter(n, 0).finish(kSource, {});
        // This also makes the patch CRC stale, but a later case shows that a wrong patch CRC is
        // accepted, so the magic is what causes the refusal.
        p[3] = '2';
        c.push_back({"wrong magic", p, BpsResult::InvalidPatch, {}});
    }
    // The size is refused before the (overflowing) action word is looked at.
    c.push_back({"other source length",
                 BpsWriter(n + 1, 4).raw(std::vector<uint8_t>(11, 0)).raw({0x80}).finish(kSource, {}),
                 BpsResult::SourceSizeMismatch, {}});
    {
        // The target read announces five bytes and supplies two. The 12 zeros stand where the
        // footer belongs, so taking the other three would eat into it.
        auto p = BpsWriter(n, 5).action(1, 5).raw(bytes_of("xy")).bytes();  // 3 bytes short of its data
        p.insert(p.end(), 12, 0);
        c.push_back({"action into the footer", p, BpsResult::InvalidPatch, {}});
    }
    // The magic and three one-byte numbers make 7 bytes; three more make 10, which cannot hold the
    // 12-byte footer as well.
    c.push_back({"shorter than header and footer", BpsWriter(n, 0).raw({0, 0, 0}).bytes(), BpsResult::InvalidPatch, {}});
    // The four metadata bytes are present, but they end the patch at 11 bytes with nothing left
    // for a footer.
    c.push_back({"metadata reaching the end", BpsWriter(n, 0, std::string(4, 'm')).bytes(), BpsResult::InvalidPatch, {}});
    // After "0123" the copy starts at offset 3, the last byte written, so each byte it reads is
    // the one it has just produced: ten more 3s.
    c.push_back({"target copy at the last byte repeats it",
                 BpsWriter(n, 14).source_read(4).target_copy(10, 3).finish(kSource, bytes_of("01233333333333")),
                 BpsResult::Ok, bytes_of("01233333333333")});
    c.push_back({"source copy below 0", BpsWriter(n, 2).source_copy(2, -1).finish(kSource, bytes_of("01")),
                 BpsResult::InvalidPatch, {}});
    // Starting at 13, four bytes would end at 17, one past the 16-byte source.
    c.push_back({"source copy past the end", BpsWriter(n, 4).source_copy(4, 13).finish(kSource, bytes_of("def?")),
                 BpsResult::InvalidPatch, {}});
    // Offset 0 equals the output length here, so there is no byte to copy yet.
    c.push_back({"target copy from an empty image", BpsWriter(n, 2).target_copy(2, 0).finish(kSource, bytes_of("00")),
                 BpsResult::InvalidPatch, {}});
    c.push_back({"source read past the source", BpsWriter(n, n + 1).source_read(n + 1).finish(kSource, kSource),
                 BpsResult::InvalidPatch, {}});
    c.push_back({"the output wins over the declared size", BpsWriter(n, 100).source_read(3).finish(kSource, bytes_of("012")),
                 BpsResult::Ok, bytes_of("012")});
    // An empty vector is not the same as {}: it expects success with an empty image, where {}
    // expects the previous bytes to remain.
    c.push_back({"header and footer only", BpsWriter(n, 0).finish(kSource, {}), BpsResult::Ok, std::vector<uint8_t>{}});
    // Every kind, with copy positions that persist and move both ways.
    c.push_back({"every action kind",
                 BpsWriter(n, 20)
                     .source_read(4)           // "0123"
                     .target_read(bytes_of("XY"))
                     .source_copy(4, 12)       // "cdef", source position 16
                     .source_copy(4, -8)       // "89ab", source position 12
                     .target_copy(3, 0)        // "012", target position 3
                     .target_copy(3, 1)        // from 4: "XYc"
                     .finish(kSource, bytes_of("0123XYcdef89ab012XYc")),
                 BpsResult::Ok, bytes_of("0123XYcdef89ab012XYc")});
    c.push_back({"wrong target crc", BpsWriter(n, 3).source_read(3).finish_with(BpsWriter::crc_of(kSource), 0x12345678),
                 BpsResult::InvalidPatch, {}});
    c.push_back({"wrong source and patch crcs, right target crc",
                 BpsWriter(n, 3).source_read(3).finish_with(0xDEADBEEF, BpsWriter::crc_of(bytes_of("012"))),
                 BpsResult::Ok, bytes_of("012")});
    // The last byte belongs to the patch CRC. Neither that CRC nor the source CRC decides the
    // outcome; the target CRC does, as the case before this one shows.
    c.back().patch.back() ^= 0xFF;
    c.push_back({"declared target of 2^60", BpsWriter(n, 1ull << 60).source_read(3).finish(kSource, bytes_of("012")),
                 BpsResult::Ok, bytes_of("012")});
    c.push_back({"target copy of 2^40 bytes", BpsWriter(n, 1).source_read(1).target_copy(1ull << 40, 0).finish(kSource, {}),
                 BpsResult::InvalidPatch, {}});
    // A byte without its top bit continues the number, so ten of them carry 70 bits before 0x80
    // ends it.
    c.push_back({"number beyond 64 bits",
                 BpsWriter(n, 1).source_read(1).raw(std::vector<uint8_t>(10, 0x7F)).raw({0x80}).finish(kSource, {}),
                 BpsResult::InvalidPatch, {}});
    return c;
}

TEST(BpsPatch, Cases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> target = kPrevious;
        EXPECT_EQ(apply_bps_patch(kSource, c.patch, target), c.result);
        EXPECT_EQ(target, c.image.value_or(kPrevious));
        // Nothing is reserved beyond what the actions build, whatever size the patch declares.
        EXPECT_LE(target.capacity(), std::max<size_t>(target.size(), kPrevious.capacity()));
    }
}

TEST(BpsPatch, LongSelfOverlappingCopyRepeatsItsPattern) {
    const std::vector<uint8_t> source = bytes_of("ab");
    std::vector<uint8_t> expect;
    for (int i = 0; i < 1000; i++) expect.push_back(i % 2 ? 'b' : 'a');
    // Only two bytes exist when the copy of 998 begins. It has to go forward over bytes it has
    // just written; a block copy of the range would read output not yet built.
    const auto patch = BpsWriter(2, 1000).source_read(2).target_copy(998, 0).finish(source, expect);
    std::vector<uint8_t> target;
    ASSERT_EQ(apply_bps_patch(source, patch, target), BpsResult::Ok);
    EXPECT_EQ(target, expect);
}

}  // namespace
