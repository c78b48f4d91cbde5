// The presenter's timeline, queue, pass choice, vblank estimate and report, on a fake clock.
#include <gtest/gtest.h>

#include <cmath>

#include "video/frame_pacing.h"
#include "video/presenter.h"
#include "video/presenter_shared.h"
#include "video/presenter_rules.h"

namespace zrv::video {
namespace {

// Microseconds, the unit of the pacer's clock and of the retrace times passed to publish().
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// Four bytes make one RGBA pixel. Its value serves as a tag that tells which published frame came
// out of the pacer.
SharedPixels pixels_of(uint8_t value) { return std::make_shared<const std::vector<uint8_t>>(4, value); }

class Pacing : public ::testing::Test {
protected:
    // Starting at one second keeps fake_now minus a delay positive, which the cast to an unsigned
    // retrace time needs.
    void SetUp() override { fake_now = 1000000; }
    // A frame whose VI retrace was `delay_us` ago.
    void publish_late_by(int64_t delay_us, uint8_t tag = 0) {
        pacer.publish(pixels_of(tag), 1, 1, static_cast<uint64_t>(fake_now - delay_us));
    }
    // gtest builds a new fixture for each test, so the queue, averages and counters start over. It
    // is built before SetUp() runs, while fake_now still holds its earlier value.
    FramePacer pacer{&fake_clock};
};

TEST_F(Pacing, SteadyDelayLowersTheLatencyToItsFloor) {
    for (const int64_t floor : {latency_floor_us(false, false), latency_floor_us(true, false)}) {
        FramePacer p(&fake_clock);
        p.set_latency_floor(floor);
        double expected_average = 20000.0;
        for (int i = 0; i < 400; i++) {
            fake_now += 16667;
            p.publish(pixels_of(0), 1, 1, static_cast<uint64_t>(fake_now - 10000));
            // Each sample moves the average by 1 % of its distance to the measured delay: from
            // 20,000 the first 10,000 sample gives 19,900, hence a latency of 24,900. The
            // arithmetic repeats the pacer's own so that the doubles can be compared closely at
            // every step.
            expected_average -= (expected_average - 10000.0) * 0.01;
            ASSERT_DOUBLE_EQ(p.latency_average_us(), expected_average) << i;
            const int64_t expected = std::max<int64_t>(static_cast<int64_t>(expected_average) + 5000, floor);
            ASSERT_EQ(p.last_latency_us(), expected) << i;
        }
        // After 400 samples about 1.8 % of the initial 10,000 gap is left, so the average is near
        // 10,180. With the 5,000 margin that is still below either floor, and the floor decides.
        EXPECT_LT(p.latency_average_us(), 10200.0);
        EXPECT_EQ(p.last_latency_us(), floor);
    }
}

TEST_F(Pacing, ASpikeRaisesTheLatencyAtOnceUpToTheCapAndDecaysSlowly) {
    for (int i = 0; i < 300; i++) {
        fake_now += 16667;
        publish_late_by(10000);
    }
    // The average has come down to about 10,490 here, so average plus margin would be about
    // 15,490; 17,000 is the default floor at work.
    ASSERT_EQ(pacer.last_latency_us(), 17000);
    fake_now += 16667;
    publish_late_by(60000);
    // A delay above the average replaces it outright instead of being blended in: 60,000 plus the
    // 5,000 margin.
    EXPECT_EQ(pacer.last_latency_us(), 65000);
    fake_now += 16667;
    publish_late_by(10000);
    EXPECT_EQ(pacer.last_latency_us(), 64500);  // 60,000 less 1 % of 50,000, plus 5,000
    fake_now += 16667;
    publish_late_by(90000);
    // Without the cap this would be 90,000 + 5,000 = 95,000.
    EXPECT_EQ(pacer.last_latency_us(), kLatencyCapUs);
}

TEST_F(Pacing, TargetsFollowTheTimelineAndThePhaseJumpsOnlyAfterThirtyLateSamples) {
    const double base = 5000.0;
    uint64_t n = 0;
    auto publish_at_offset = [&](double late_us) {
        n++;
        const uint64_t vi = static_cast<uint64_t>(static_cast<double>(n) * kFramePeriodUs + base + late_us);
        // A constant 10 ms from retrace to delivery keeps the latency out of the phase changes
        // being tested.
        fake_now = static_cast<int64_t>(vi) + 10000;
        pacer.publish(pixels_of(0), 1, 1, vi);
        // The retrace time was truncated to whole microseconds, so the offset is worked out again
        // from it. This is the sample the pacer sees, and it allows an exact comparison of phases.
        return static_cast<double>(vi) - static_cast<double>(n) * kFramePeriodUs;
    };
    for (int i = 0; i < 10; i++) publish_at_offset(0);
    const double settled = pacer.phase_us();
    EXPECT_NEAR(settled, base, 1.0);
    // Targets are one latency after the frame's place on the timeline.
    const std::vector<PresentFrame> queued = pacer.queue_snapshot();
    // Ten frames were published but the queue holds eight. The newest is at the back.
    ASSERT_EQ(queued.size(), 8u);
    EXPECT_EQ(queued.back().target_us,
              pacer.last_latency_us() + static_cast<int64_t>(static_cast<double>(n) * kFramePeriodUs + settled));

    // One short of the thirty late samples that make the phase jump. Until then each pulls it by
    // 0.1 % of the remaining gap, about 13 us at a time, some 372 us in all, between the bounds of
    // 300 and 390.
    for (int i = 0; i < 29; i++) publish_at_offset(13000);
    const double pulled = pacer.phase_us();
    EXPECT_GT(pulled, settled + 300);  // 0.1 % of 13 ms per frame
    EXPECT_LT(pulled, settled + 13000 * 0.03);
    const double sample = publish_at_offset(13000);
    EXPECT_DOUBLE_EQ(pacer.phase_us(), sample);
    // An earlier sample is adopted at once.
    const double early = publish_at_offset(-2000);
    // This sample lies 15 ms before the phase that has just jumped, and one is enough: the count
    // of thirty applies to late samples alone.
    EXPECT_DOUBLE_EQ(pacer.phase_us(), early);
}

TEST_F(Pacing, AFullQueueDropsTheOldestAndOvertakenFramesAreDroppedAtThePass) {
    pacer.start_passes(kFramePeriodUs);
    for (uint8_t i = 0; i < 12; i++) {
        fake_now += 1000;
        publish_late_by(5000, i);
    }
    EXPECT_EQ(pacer.queued(), 8u);
    EXPECT_EQ(pacer.stats().dropped.load(), 4u);
    EXPECT_EQ(pacer.stats().published.load(), 12u);
    // Long after every target: only the newest frame is shown.
    fake_now += 1000000;
    pacer.begin_pass();
    const std::optional<PresentFrame> shown = pacer.choose(true);
    ASSERT_TRUE(shown.has_value());
    // Tags run from 0 to 11, so 11 is the last frame published.
    EXPECT_EQ((*shown->pixels)[0], 11);
    // Four were pushed out by the full queue and seven more were overtaken in this pass. Just the
    // frame shown counts as late, not the ones dropped.
    EXPECT_EQ(pacer.stats().dropped.load(), 11u);
    EXPECT_EQ(pacer.stats().late.load(), 1u);
    EXPECT_EQ(pacer.queued(), 0u);
}

TEST_F(Pacing, VsyncOffShowsTheNewestAtOnceAndNothingWithoutFrames) {
    pacer.start_passes(kFramePeriodUs);
    pacer.begin_pass();
    EXPECT_FALSE(pacer.choose(false).has_value());
    // With v-sync off, a pass that finds no frame is not a repeat. With v-sync on, a pass that
    // holds its frame back is one, as ReportLines shows.
    EXPECT_EQ(pacer.stats().repeated.load(), 0u);
    for (uint8_t i = 0; i < 3; i++) publish_late_by(5000, i);
    pacer.begin_pass();
    const std::optional<PresentFrame> shown = pacer.choose(false);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ((*shown->pixels)[0], 2);
    EXPECT_EQ(pacer.stats().dropped.load(), 2u);
    EXPECT_EQ(pacer.stats().new_frames.load(), 1u);
}

// The window's copies for the presenter reuse storage the presenter let go: a picture is megabytes
// when upscaled, and fresh storage for each costs its page faults again.
TEST(PresenterCopies, ACopyFillsStorageThePresenterNoLongerHolds) {
    // This state is shared by the whole process, unlike the fixture's pacer, so the test has to
    // leave it inactive and with an empty queue.
    PresenterShared& shared = presenter_shared();
    shared.active.store(true);
    const std::vector<uint8_t> a(16, 1), b(16, 2), c(16, 3);
    auto newest = [&] { return shared.pacer.queue_snapshot().back().pixels; };
    publish_frame_copy(a.data(), 2, 2, 1000);
    // Just the raw address is kept. Holding the SharedPixels would keep the storage in use and
    // prevent the reuse being tested.
    const uint8_t* first = newest()->data();
    publish_frame_copy(b.data(), 2, 2, 2000);
    const uint8_t* second = newest()->data();
    EXPECT_NE(second, first) << "the first copy is still queued";
    shared.pacer.begin_pass();
    EXPECT_EQ((*shared.pacer.choose(false)->pixels)[0], 2) << "shows the newest, drops the first";
    publish_frame_copy(c.data(), 2, 2, 3000);
    const SharedPixels third = newest();
    // The pass dropped the first frame and nothing else held its pixels, so the third copy lands
    // at the same address. The next check makes sure that no old content remains in it.
    EXPECT_EQ(third->data(), first);
    EXPECT_EQ(*third, c);
    // One more pass takes the third frame out of the shared queue before the presenter is marked
    // inactive.
    shared.pacer.begin_pass();
    shared.pacer.choose(false);
    shared.active.store(false);
}

// A 60 Hz stream delivered 10 ms after its retrace, shown on a display of the given rate: passes
// come once per vblank, as the waitable object would release them.
TEST_F(Pacing, EachNewFrameStaysTheSameNumberOfVblanks) {
    struct Case {
        double refresh_hz;
        size_t bucket;  // passes per new frame, less 1
    };
    // At 60 Hz a frame lasts one pass, bucket 0; at 120 Hz two, bucket 1.
    for (const Case c : {Case{60.0, 0}, Case{120.0, 1}}) {
        FramePacer p(&fake_clock);
        const double period = 1000000.0 / c.refresh_hz;
        p.start_passes(period);
        const int64_t start = 1000000;
        double next_pass = start;
        int64_t frame = 0;
        auto next_delivery = [&] { return start + static_cast<int64_t>(frame * kFramePeriodUs) + 10000; };
        while (frame < 300) {
            // Deliveries and passes are replayed in time order, whichever comes first, with a tie
            // going to the delivery. Keeping next_pass as a double stops the fraction of a
            // 16,666.67 us period from being lost at each step.
            if (next_delivery() <= static_cast<int64_t>(next_pass)) {
                fake_now = next_delivery();
                p.publish(pixels_of(0), 1, 1, static_cast<uint64_t>(fake_now - 10000));
                frame++;
            } else {
                fake_now = static_cast<int64_t>(next_pass);
                p.begin_pass();
                p.choose(true);
                p.presented(true);
                next_pass += period;
            }
        }
        const PresenterStats& s = p.stats();
        uint64_t total = 0;
        for (const auto& b : s.passes_per_frame) total += b.load();
        EXPECT_GT(total, 280u) << c.refresh_hz;
        // At least 95 % must fall in the expected bucket, which leaves room for a few irregular
        // frames while the latency settles.
        EXPECT_GE(s.passes_per_frame[c.bucket].load(), total * 95 / 100) << c.refresh_hz;
        EXPECT_EQ(s.lost_vblanks.load(), 0u) << c.refresh_hz;
        EXPECT_NEAR(static_cast<double>(p.vblank_estimate_us()), period, 2.0) << c.refresh_hz;
        EXPECT_EQ(s.dropped.load(), 0u) << c.refresh_hz;
    }
}

TEST_F(Pacing, VblankEstimateIsTheBoundedUpperMedianOfRecentIntervals) {
    pacer.start_passes(kFramePeriodUs);
    // With nothing measured yet, the estimate is the starting period, truncated.
    EXPECT_EQ(pacer.vblank_estimate_us(), 16666);
    // The first present has no predecessor and yields no interval; it sets the point from which
    // the next is measured.
    pacer.presented(true);
    for (int64_t interval : {16600, 16700, 16800}) {
        fake_now += interval;
        pacer.presented(true);
    }
    EXPECT_EQ(pacer.vblank_estimate_us(), 16700);
    // Intervals of 3 ms or less and of 40 ms or more stay out of the ring.
    for (int64_t interval : {2000, 45000}) {
        fake_now += interval;
        pacer.presented(true);
    }
    EXPECT_EQ(pacer.vblank_estimate_us(), 16700);
    EXPECT_EQ(pacer.stats().lost_vblanks.load(), 1u);  // the 45 ms gap
    for (int i = 0; i < 16; i++) {
        fake_now += 20000;
        pacer.presented(true);
    }
    // The median is now 20,000, but the estimate may not exceed 1.1 times the starting period:
    // 16,666.67 * 1.1 = 18,333.
    EXPECT_EQ(pacer.vblank_estimate_us(), 18333);
    // 1 + 3 + 2 + 16 presents. Those whose interval stayed out of the ring still count, and the 45
    // ms gap still sets the maximum.
    EXPECT_EQ(pacer.stats().presents.load(), 22u);
    EXPECT_DOUBLE_EQ(pacer.stats().interval_max_ms.load(), 45.0);
}

TEST_F(Pacing, ReportLines) {
    pacer.start_passes(kFramePeriodUs);
    publish_late_by(3000);
    pacer.begin_pass();
    // Due in 21.8 ms (the starting 20 ms average, less 1 % of its distance to the 3 ms delay, plus 5 ms,
    // less the delay): early by more than 3/4 of a vblank, held back.
    EXPECT_FALSE(pacer.choose(true).has_value());
    // Now due in about 11.8 ms, under 3/4 of a vblank (12.5 ms), so the frame is shown. The same
    // 11.8 ms is the slack reported below.
    fake_now += 10000;
    pacer.begin_pass();
    ASSERT_TRUE(pacer.choose(true).has_value());
    pacer.presented(true);
    fake_now += 16000;
    pacer.begin_pass();
    EXPECT_FALSE(pacer.choose(true).has_value());
    pacer.presented(true);
    testing::internal::CaptureStdout();
    pacer.print_report(true);
    const std::string out = testing::internal::GetCapturedStdout();
    // Just the first line is compared whole. Its two repeats are the held-back pass, which was
    // never presented, and the last pass, which found the queue empty; its one interval is the 16
    // ms between the two presents.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "[present] v-sync on: apresentacoes=2 (quadros novos=1, repetidos=2), publicados=1, descartados=0, "
              "atrasados>1,5 vblank=0, intervalo medio=16.00 ms (vblank ~16.00 ms), maximo=16.00 ms, vblanks "
              "perdidos=0\n");
    EXPECT_NE(out.find("[present] folga (previsto - agora) ao exibir: media=11.8 ms, minimo=11.8, maximo=11.8 (alvo: 0 a "
                       "+6 ms; negativo = chegou depois do previsto)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[present] atraso VI->entrega do quadro (ms): <5=100.0% <10=0.0% <17=0.0% <25=0.0% <40=0.0% "
                       "<80=0.0% >=80=0.0%\n"),
              std::string::npos)
        << out;
    // The pass that showed nothing counts as the one pass of the "frame" before the first.
    EXPECT_NE(out.find("(ideal: todos iguais, 2 a 120 Hz / 1 a 60 Hz): 1=100.0% 2=0.0% 3=0.0% 4=0.0% 5=0.0% 6+=0.0%\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace zrv::video
