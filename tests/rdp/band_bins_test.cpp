// The pool's bands draw only the primitives dealt to them: a primitive left out of a band that owns
// one of its lines would lose pixels there, so every band owning a line of an item must list it,
// in the order the items came. Checked against Band's own ownership, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/rdp/pipeline.h"

namespace {

struct Range {
    int32_t first, last;
};

TEST(RdpBandBins, EveryBandOwningALineListsTheItemInOrder) {
    // Lines [first, last]: inside one chunk of eight lines, across chunks, wrapping round the bands,
    // spanning every band, drawing nothing (last < first), and above line 0.
    const Range ranges[] = {{0, 0},     {5, 9},     {7, 8},      {64, 71},  {0, 479},     {250, 330},
                            {478, 479}, {300, 299}, {-3, 10},    {1000, 1100}, {8 * 31, 8 * 33 - 1}};
    for (unsigned count : {1u, 3u, 32u, 64u}) {
        rdp::BandBins bins;
        for (const Range& r : ranges) bins.add(r.first, r.last);
        bins.deal(count);
        ASSERT_EQ(bins.start.size(), count + 1);
        for (unsigned b = 0; b < count; ++b) {
            const rdp::Band band{b, count};
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < std::size(ranges); ++i) {
                bool owned = false;
                for (int32_t line = ranges[i].first; line <= ranges[i].last && !owned; ++line) owned = band.owns(line);
                if (owned) expected.push_back(i);
            }
            const std::vector<uint32_t> listed(bins.items.begin() + bins.start[b], bins.items.begin() + bins.start[b + 1]);
            // A band may list an item it owns no line of (it then draws nothing), but never twice, and
            // never out of order.
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()) &&
                        std::adjacent_find(listed.begin(), listed.end()) == listed.end())
                << "count " << count << " band " << b;
            for (uint32_t i : expected)
                EXPECT_NE(std::find(listed.begin(), listed.end(), i), listed.end())
                    << "count " << count << " band " << b << " misses item " << i;
        }
    }
}

// A primitive's walk steps through a band's lines by first_owned and next_owned: it must visit each
// line the band owns, and no other.
TEST(RdpBandBins, WalkVisitsExactlyTheOwnedLines) {
    constexpr int32_t kLines = 700;
    for (unsigned count : {1u, 3u, 32u}) {
        for (unsigned b = 0; b < count; ++b) {
            const rdp::Band band{b, count};
            std::vector<int32_t> walked, owned;
            for (int32_t line = band.first_owned(0); line < kLines; line = band.next_owned(line)) walked.push_back(line);
            for (int32_t line = 0; line < kLines; ++line)
                if (band.owns(line)) owned.push_back(line);
            EXPECT_EQ(walked, owned) << "count " << count << " band " << b;
        }
    }
}

}  // namespace

namespace {

// The console lines a primitive may draw, as primitive_lines finds them, and the (upscaled) lines
// add_lines gives it: a range short of a drawn line would leave that line's band without the
// primitive, and its pixels undrawn on the pool only. Edges and scissors are in sub-scanlines (10.2).
TEST(RdpBandBins, PrimitiveLinesCoverEveryLineDrawn) {
    constexpr int32_t kNone = INT32_MIN;  // draws no line
    struct Row {
        const char* what;
        rdp::Primitive::Kind kind;
        uint8_t cycle;
        int32_t yh, yl, scissor_yh, scissor_yl;
        int32_t first, last;
    };
    const Row rows[] = {
        {"triangle inside the scissor", rdp::Primitive::kTriangle, rdp::kOneCycle, 10 * 4 + 1, 30 * 4 + 2, 0, 240 * 4, 10, 30},
        {"triangle ending on a line's first sub-scanline", rdp::Primitive::kTriangle, rdp::kTwoCycle, 8 * 4, 16 * 4, 0, 240 * 4, 8, 15},
        {"triangle cut by the scissor both ways", rdp::Primitive::kTriangle, rdp::kOneCycle, 0, 400 * 4, 20 * 4 + 3, 100 * 4 + 1, 20, 100},
        {"triangle above the image", rdp::Primitive::kTriangle, rdp::kOneCycle, -40, 12, -64, 240 * 4, 0, 2},
        {"triangle below the scissor", rdp::Primitive::kTriangle, rdp::kOneCycle, 300 * 4, 310 * 4, 0, 240 * 4, kNone, 0},
        {"flat triangle", rdp::Primitive::kTriangle, rdp::kOneCycle, 50 * 4 + 2, 50 * 4 + 2, 0, 240 * 4, kNone, 0},
        {"one-cycle rectangle ends before YL", rdp::Primitive::kTexRect, rdp::kOneCycle, 16 * 4, 24 * 4, 0, 240 * 4, 16, 23},
        {"fill rectangle draws YL's line", rdp::Primitive::kFillRect, rdp::kFill, 16 * 4, 24 * 4, 0, 240 * 4, 16, 24},
        {"copy rectangle draws YL's line", rdp::Primitive::kTexRect, rdp::kCopy, 16 * 4 + 2, 23 * 4 + 1, 0, 240 * 4, 16, 23},
        {"fill rectangle under a fractional scissor", rdp::Primitive::kFillRect, rdp::kFill, 0, 100 * 4, 7 * 4 + 3, 9 * 4 + 1, 7, 9},
        {"rectangle wholly above the scissor", rdp::Primitive::kFillRect, rdp::kFill, 0, 3 * 4, 8 * 4, 240 * 4, kNone, 0},
    };
    for (const Row& r : rows) {
        rdp::Primitive p;
        p.kind = r.kind;
        rdp::RenderState st;
        st.modes.cycle_type = r.cycle;
        st.scissor.yh = r.scissor_yh;
        st.scissor.yl = r.scissor_yl;
        if (r.kind == rdp::Primitive::kTriangle) {
            p.tri.yh = r.yh;
            p.tri.yl = r.yl;
        } else {
            p.rect.yh = r.yh;
            p.rect.yl = r.yl;
        }
        int32_t first = 0, last = 0;
        const bool draws = rdp::primitive_lines(p, st, first, last);
        ASSERT_EQ(draws, r.first != kNone) << r.what;
        if (draws) {
            EXPECT_EQ(first, r.first) << r.what;
            EXPECT_EQ(last, r.last) << r.what;
        }
        // add_lines: every upscaled line of the console lines drawn lies in the range it gives, at
        // each scale; a primitive drawing nothing reaches no band; a scissor above the image, every band.
        for (unsigned scale : {1u, 4u}) {
            rdp::BandBins bins;
            bins.add_lines(p, st, scale);
            ASSERT_EQ(bins.first_line.size(), 1u);
            const int32_t got_first = bins.first_line[0], got_last = bins.last_line[0];
            if (!draws) {
                EXPECT_LT(got_last, got_first) << r.what << " at " << scale << "x";
            } else if (r.scissor_yh < 0) {
                EXPECT_EQ(got_first, INT32_MIN) << r.what;
                EXPECT_EQ(got_last, INT32_MAX) << r.what;
            } else {
                EXPECT_LE(got_first, static_cast<int32_t>(first * scale)) << r.what << " at " << scale << "x";
                EXPECT_GE(got_last, static_cast<int32_t>((last + 1) * scale - 1)) << r.what << " at " << scale << "x";
            }
        }
    }
}

}  // namespace
