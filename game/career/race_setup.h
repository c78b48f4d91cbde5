#pragma once
// The race set-up record (RaceSetup, 160 bytes) that every race, demo and replay starts from, the
// game modes that the career code sets or tests, and the results that the race leaves behind.
#include <cstdint>

namespace zrv::game {

namespace race_setup {
constexpr uint32_t kCurrent = 0x80092360;  // current_race_setup: the live record the race reads
constexpr uint32_t kNext = 0x80099B54;     // next_race_setup: the stored copy (last career race, ghost, preset)

constexpr uint32_t kHumanCount = 0x00;   // s32: slots from 0 that take pad input
constexpr uint32_t kCarsInRace = 0x04;   // s32: 1, 2, 4 or 8
constexpr uint32_t kSlotCar = 0x08;      // 8 x s32 car id
constexpr uint32_t kSlotOption = 0x28;   // 8 x s32 car option word
constexpr uint32_t kSlotGrid = 0x48;     // 8 x s32 grid place, 0 = front
constexpr uint32_t kPlayerWords = 0x68;  // 2 x s32, written during the race
constexpr uint32_t kTrack = 0x70;        // s32, 0-12
constexpr uint32_t kLayout = 0x74;       // s32
constexpr uint32_t kTrackOption = 0x78;  // s32, 1 = on
constexpr uint32_t kTrackFlag = 0x7C;    // s32
constexpr uint32_t kLaps = 0x80;         // s32, 0 = the race's default
constexpr uint32_t kGameMode = 0x84;     // s32 GameMode
constexpr uint32_t kReplay = 0x88;       // s32, 1 = played back from a recording
constexpr uint32_t kBaseTime = 0x8C;     // f32 seconds
constexpr uint32_t kRecordTime = 0x90;   // f32 seconds
constexpr uint32_t kSeriesId = 0x94;     // s32
constexpr uint32_t kRaceIndex = 0x98;    // s32
constexpr uint32_t kVersusOption = 0x9C; // s32
constexpr uint32_t kBytes = 160;

// What a race can hold: the car records, the pads, the tracks, each track's layouts and the grid.
constexpr int32_t kMaxCars = 8;
constexpr int32_t kMaxHumans = 4;
constexpr int32_t kTracks = 13;
constexpr int32_t kLayouts = 4;
constexpr int32_t kGridPlaces = 8;

constexpr uint32_t slot_car(uint32_t setup, uint32_t slot) { return setup + kSlotCar + 4 * slot; }
constexpr uint32_t slot_option(uint32_t setup, uint32_t slot) { return setup + kSlotOption + 4 * slot; }
constexpr uint32_t slot_grid(uint32_t setup, uint32_t slot) { return setup + kSlotGrid + 4 * slot; }
constexpr uint32_t player_word(uint32_t setup, uint32_t player) { return setup + kPlayerWords + 4 * player; }
}  // namespace race_setup

// GameMode values.
namespace game_mode {
constexpr int32_t kCareerSolo = 0;    // one car on the career course, default laps
constexpr int32_t kCareerRun = 1;     // one lap against a simulated field
constexpr int32_t kCareerRace = 2;    // the career race (or the rival duel)
constexpr int32_t kSingleRace = 3;
constexpr int32_t kVersus = 4;
constexpr int32_t kTimeRun = 5;       // against the held ghost
constexpr int32_t kFreeRun = 8;
constexpr int32_t kQuickRun = 9;
constexpr int32_t kCoursePreview = 10;
constexpr int32_t kFixedRun = 11;
constexpr int32_t kSpecialRun = 15;    // the race drives car 0 by its script
constexpr int32_t kSpecialRun2 = 16;
// Modes that only come with the image's demo presets, as the race treats them.
constexpr int32_t kAiTwin = 7;        // car 1 is an AI-driven copy of car 0 for the AI pass
constexpr int32_t kRecordedDemo = 17;
constexpr int32_t kTimedShowA = 18;   // leaves by itself after 60 s of car 0's race time
constexpr int32_t kTimedShowB = 19;
}  // namespace game_mode

// race_results: one 140-byte entry per race slot, filled by the race loop at race end.
namespace race_results {
constexpr uint32_t kEntries = 0x8007E0B0;
constexpr uint32_t kFinishOrder = 0x8007E510;  // 8 x s32: the slot in each finishing position
constexpr uint32_t kLapTimes = 0x00;   // 30 x f32 seconds
constexpr uint32_t kRaceTime = 0x78;   // f32 seconds
constexpr uint32_t kBestLap = 0x7C;    // f32 seconds
constexpr uint32_t kPosition = 0x80;   // s32, 0 = first
constexpr uint32_t kAverageSpeed = 0x84;  // f32
constexpr uint32_t kTopSpeed = 0x88;   // f32
constexpr uint32_t kBytes = 140;

constexpr uint32_t entry(uint32_t slot) { return kEntries + kBytes * slot; }
}  // namespace race_results

}  // namespace zrv::game
