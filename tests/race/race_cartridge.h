#pragma once
// What every race on a booted kernel needs of a synthetic cartridge besides its cars and track: the
// inflater's version text, the HUD pictures (one small image for every HUD record) with state blocks
// that only end, the pause menu's fonts, box and line, and the six effect textures. And a course with
// the game data that races of computer cars on it read. Built from headers and zlib alone: the
// build's image generator uses them too.
#include <cstdint>
#include <span>
#include <vector>

#include "tests/kit/synthetic_rom.h"
#include "tests/kit/synthetic_track.h"

namespace zrv::test {

void put_race_screens(SyntheticRom& rom);

// The racing lines' speed value: the AI's target speed on the straight course.
constexpr float kStraightCourseLineSpeed = 20.0f;

// A flat straight from x = -40 to x = 200, 40 wide, as two triangles; three markers across it at
// x = 0, 50 and 100, the first and the third start lines, so that the lap is the drive from the grid
// behind x = 0 to x = 100; the lap's sections run from the line at x = 100 to the end of the straight,
// back round behind the course and up the straight again. Each of lanes 0 to 2 has a racing line
// along the straight at its own y from x = -10 to x = 190. Slot 0 of the start grid puts car 0 at
// (-2, 4) on lane 2's line, slot 1 car 1 at (-8, -4) on lane 1's, both facing +x.
TrackDesign straight_course_design();

// The AI block of series 0, race 0 (for the cartridge's AI table): every car at full speed and
// throttle throughout, no catch-up.
std::vector<uint8_t> full_speed_ai_block();

// The game data of the race's stages, as the direct-call cases of the dynamics and the AI seed it,
// for cars of the ids given: the dynamics' and the drive's constants, the data from which the boot
// builds its sine table, the cars' parameters, the AI's constants and speed table, the frame clock's
// nanoseconds per second, the surface walk's starting gap and the position estimate's speed floors.
void seed_race_game_data(uint8_t* rdram, std::span<const int32_t> car_ids);

}  // namespace zrv::test
