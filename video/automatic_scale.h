#pragma once
// The automatic internal scale, held while the game runs. At start the program measures what a frame
// like a race's and its scan-out cost the kit on this machine and takes the largest scale whose cost
// leaves the rest of the frame's time to the game, the scan-out's delivery and the presenter. In
// play, retraces whose scan-out was still waiting when the next one came (they showed the previous
// picture) tell whether the machine keeps up: when they fall behind for a few seconds, the scale
// steps down to the next smaller one, with one log line. A scale the player set is never changed.
//
// Images wider than the measured frame (the start-up screens are 640 pixels wide) are drawn at the
// smaller scale that gives their lines the measured frame's upscaled length: at the full scale their
// drawing and scan-out cost four times a race's, and the start-up's first seconds fell to a fifth
// of the game's frames.
//
// Only pictures the size of the measured one judge the scale. The start-up screens, even at their
// smaller scale, are not: their frames cost more than a race's at the console's own resolution
// already (the first one's 480 texture rectangles, each with a texture load of its own, took 12 to
// 17 ms a frame at 1x, a race-like frame about 2), so their lateness tells nothing of the scale. The menus are interlaced: their
// scan-outs cost two times a race's at the same scale, at every retrace, while they show still or
// 30 Hz screens, so a scale that keeps up in the race may fall behind there. A window in which such a
// picture was scanned out is not judged, and it breaks a run of windows behind: the scale steps down
// only when the race's own pictures fall behind for seconds in a row.
#include <cstdint>

namespace zrv::video {

// The share of a frame's time that the kit's drawing and scan-out of it may take at an automatic
// scale. The rest is the room of the game (its thread and the microcode run beside the kit), of the
// scan-out's delivery (the picture's copies and the intruder filter) and of the presenter; those grow
// with the picture as the kit's own work does, so the room is a share, not a fixed time.
constexpr double kKitShareOfFrame = 0.5;
// What the kit's frame and scan-out may cost at an automatic scale, for a frame period.
double automatic_scale_budget_ms(double frame_period_ms);

// Retraces are judged in windows of this many (a second at 60 Hz). The scale steps down when, over
// the last this many judged windows together, at least this share of the retraces showed the previous
// picture. The share was measured in the synthetic race under Wine (load 3-16, six runs at the
// automatic scale against the same run at 1x): the runs that kept 99-102 % of 1x's graphics tasks a
// second had 1-14 % of their retraces late; those that kept 78 % and 83 % had 21 % and 27 %, in
// windows that rose and fell round a quarter, so that a quarter in three windows in a row (the rule
// before) never stepped down while the player lost a fifth of the game's frames. At 1x even a load of
// 16 left 4 % late. Three windows summed rather than each: lateness comes and goes with the load.
constexpr uint64_t kScaleWindowRetraces = 60;
constexpr double kLateShareBehind = 0.15;
constexpr int kJudgedWindows = 3;
// The picture the start measured, in console pixels: a race's 320 x 240. A scan-out of more (at the
// scale in effect) keeps its window from being judged.
constexpr uint32_t kMeasuredPictureWidth = 320;
constexpr uint64_t kMeasuredPicturePixels = uint64_t{kMeasuredPictureWidth} * 240;

struct AutomaticScale {
    bool automatic = false;  // the start chose the scale: only then is it ever changed
    int scale = 1;           // the scale in effect
    bool started = false;    // the first counts seen open the first window
    uint64_t window_retraces = 0, window_late = 0;  // the counts at the current window's start
    bool larger_picture = false;  // the current window scanned out a picture larger than the measured one
    // The last judged windows' retraces and late ones, oldest first; `judged` of them are filled.
    uint64_t judged_seen[kJudgedWindows] = {}, judged_late[kJudgedWindows] = {};
    int judged = 0;
    uint64_t stepped_seen = 0, stepped_late = 0;  // the judged windows' counts at the last step down
    int steps = 0;
};
// Touched only by the RDP thread once it runs.
AutomaticScale& automatic_scale();
// The start's choice: the scale in effect and whether the program chose it.
void reset_automatic_scale(bool automatic, int scale);

// A scan-out of a picture of this size (in pixels at the scale in effect), of a frame buffer
// `image_width` console pixels wide, went out in the current window.
void note_scanned_picture(AutomaticScale& a, unsigned width, unsigned height, uint32_t image_width);

// Feeds the running counts of retraces and of retraces that showed the previous picture because
// their scan-out came late. Returns the scale to step down to (now in effect in `a`), or 0 to keep
// the one in effect.
int automatic_scale_step(AutomaticScale& a, uint64_t retraces, uint64_t late);

// On the RDP thread between frames: feeds the back end's counts and, on a step down, has the kit draw
// at the new scale from the next frame on and prints the one line.
void hold_automatic_scale(double log_now);

}  // namespace zrv::video
