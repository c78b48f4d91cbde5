#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "video/deglitch.h"
#include "video/rdp_work_queue.h"

using namespace zrv::video;

namespace {

struct Delivered {
    uint8_t first_red;
    uint32_t width;
    uint64_t vi_time_us;
};
std::vector<Delivered> delivered;

void record_frame(const uint8_t* rgba, uint32_t width, uint32_t, uint64_t vi_time_us) {
    delivered.push_back({rgba[0], width, vi_time_us});
}

// A grey frame: luma equals the grey level, so grid distances are plain level differences.
std::vector<uint8_t> grey(uint8_t level, uint32_t width = 80, uint32_t height = 60) {
    return std::vector<uint8_t>(size_t(width) * height * 4, level);
}

class DeglitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_deglitch();
        delivered.clear();
        frame_callback = record_frame;
        deglitch_settings() = DeglitchSettings{true, 8.0};
    }
    void TearDown() override {
        frame_callback = nullptr;
        deglitch_settings() = DeglitchSettings{};
        reset_deglitch();
    }
    void feed(const std::vector<uint8_t>& levels) {
        uint64_t t = 1000;
        for (uint8_t level : levels) deglitch_frame(grey(level), 80, 60, t++);
    }
};

std::vector<uint8_t> reds() {
    std::vector<uint8_t> out;
    for (const Delivered& d : delivered) out.push_back(d.first_red);
    return out;
}

TEST_F(DeglitchTest, IntruderIsReplacedByItsPredecessorAndKeepsItsTime) {
    feed({100, 140, 100, 100});  // A, X, A, then one more to push the second A out
    EXPECT_EQ(reds(), (std::vector<uint8_t>{100, 100, 100}));
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[1].vi_time_us, 1001u);  // X's retrace
    EXPECT_EQ(deglitch_intruders.load(), 1u);
}

TEST_F(DeglitchTest, SceneCutsAndFadesPassUnchanged) {
    struct Case {
        std::vector<uint8_t> levels;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {{100, 140, 140, 140}, {100, 140, 140}},  // scene cut A, B, B
        {{100, 110, 120, 130}, {100, 110, 120}},  // fade: 10 per frame, 20 over two
    };
    for (const Case& c : cases) {
        reset_deglitch();
        delivered.clear();
        feed(c.levels);
        EXPECT_EQ(reds(), c.expected);
        EXPECT_EQ(deglitch_intruders.load(), 0u);
    }
}

TEST_F(DeglitchTest, OffDeliversAtOnceAndEmptyFramesAreIgnored) {
    deglitch_settings().on = false;
    feed({100, 140, 100});
    EXPECT_EQ(reds(), (std::vector<uint8_t>{100, 140, 100}));
    deglitch_frame({}, 0, 240, 5);
    deglitch_frame({}, 320, 0, 6);
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(DeglitchTest, SizeChangePassesWithoutComparison) {
    deglitch_frame(grey(100, 320, 240), 320, 240, 1);
    deglitch_frame(grey(200, 640, 480), 640, 480, 2);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].width, 320u);
    // Back to the first size with a frame like the first: the 640 x 480 one is no intruder.
    deglitch_frame(grey(100, 320, 240), 320, 240, 3);
    deglitch_frame(grey(100, 320, 240), 320, 240, 4);
    EXPECT_EQ(reds(), (std::vector<uint8_t>{100, 200, 100}));
    EXPECT_EQ(deglitch_intruders.load(), 0u);
}

TEST(LumaGrid, NarrowAndShortFramesLeaveEmptyCellsAtZero) {
    // 40 columns over 80 cells: every other cell has one column; 50 rows over 60: ten rows are empty.
    std::vector<uint8_t> frame(40 * 50 * 4, 200);
    const LumaGrid grid = luma_grid(frame.data(), 40, 50);
    for (uint32_t i = 0; i < kLumaGridRows; ++i) {
        const bool row_empty = 50 * i / 60 == 50 * (i + 1) / 60;
        for (uint32_t k = 0; k < kLumaGridColumns; ++k) {
            const bool col_empty = 40 * k / 80 == 40 * (k + 1) / 80;
            EXPECT_EQ(grid[i * 80 + k], row_empty || col_empty ? 0 : 200) << i << "," << k;
        }
    }
}

TEST(LumaGrid, WeightsChannelsAndAveragesSamples) {
    // Pure red, green and blue: (77, 150, 29) x 255 >> 8.
    const uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const uint8_t expected[3] = {76, 149, 28};
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> frame;
        for (int p = 0; p < 160 * 120; ++p) frame.insert(frame.end(), colours[c], colours[c] + 4);
        EXPECT_EQ(luma_grid(frame.data(), 160, 120)[0], expected[c]);
    }
    // A 2 x 2 cell: column step 2 and row step 1 sample the left column of both rows only.
    std::vector<uint8_t> frame(160 * 120 * 4, 0);
    for (int y = 0; y < 2; ++y) frame[size_t(y) * 160 * 4] = frame[size_t(y) * 160 * 4 + 1] = frame[size_t(y) * 160 * 4 + 2] = 100;
    EXPECT_EQ(luma_grid(frame.data(), 160, 120)[0], 100);
    EXPECT_DOUBLE_EQ(luma_distance(LumaGrid{}, luma_grid(frame.data(), 160, 120)), 100.0 / 4800);
}

}  // namespace

namespace {

// Which fed frame's storage each call handed back: its index, or -1 for none. What comes back is kept,
// so that no later frame can be given the same address.
std::vector<int> storage_handed_back(const std::vector<uint8_t>& levels) {
    std::vector<const uint8_t*> fed;
    std::vector<std::vector<uint8_t>> kept;
    std::vector<int> back;
    uint64_t t = 1000;
    for (uint8_t level : levels) {
        std::vector<uint8_t> frame = grey(level);
        fed.push_back(frame.data());
        kept.push_back(deglitch_frame(std::move(frame), 80, 60, t++));
        const auto at = std::find(fed.begin(), fed.end(), kept.back().data());
        back.push_back(kept.back().empty() ? -1 : at == fed.end() ? -2 : static_cast<int>(at - fed.begin()));
    }
    return back;
}

}  // namespace

// A frame's storage comes back once the frame has left the filter, for the next scan-out to fill:
// the frame shown before, or an intruder shown in no picture; at once when the filter is off.
TEST_F(DeglitchTest, EachFrameThatLeavesHandsItsStorageBack) {
    struct Case {
        bool on;
        std::vector<uint8_t> levels;
        std::vector<int> want;
    };
    const Case cases[] = {
        {true, {100, 100, 100, 100}, {-1, -1, 0, 1}},
        {true, {100, 140, 100, 100}, {-1, -1, 1, 0}},  // the intruder goes first; its predecessor then
        {false, {100, 140}, {0, 1}},
    };
    for (const Case& c : cases) {
        reset_deglitch();
        deglitch_settings().on = c.on;
        EXPECT_EQ(storage_handed_back(c.levels), c.want) << "on " << c.on;
    }
}
