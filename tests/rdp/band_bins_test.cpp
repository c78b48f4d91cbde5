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
