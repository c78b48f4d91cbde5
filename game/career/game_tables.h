#pragma once
// The fixed tables of the image's data segment that the career reads, with their record layouts.
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

namespace game_tables {
constexpr uint32_t kCarSpecs = 0x80081030;          // 35 CarSpec
constexpr uint32_t kTrackDefs = 0x80090950;         // 13 TrackDef
constexpr uint32_t kTeamNameTexts = 0x80095690;     // 15 x u32
constexpr uint32_t kTeamSubtitleTexts = 0x800956CC; // 15 x u32
constexpr uint32_t kRankThresholds = 0x80095744;    // 31 x s32
constexpr uint32_t kSeriesNameTexts = 0x80095AC0;   // 20 x u32
constexpr uint32_t kPrizeFactors = 0x80095B10;      // 8 x s32, per finishing position
constexpr uint32_t kPositionPoints = 0x80095B30;    // 8 x s32, per finishing position
constexpr uint32_t kSeriesAwards = 0x80095B50;      // 20 x 4 x s32
constexpr uint32_t kSeriesDefs = 0x80095C90;        // 20 SeriesDef
constexpr uint32_t kSeriesBaseTimes = 0x80095F10;   // 20 x 6 x f32
constexpr uint32_t kSeriesRequirements = 0x800960F0;  // 20 x 3 x s32
constexpr uint32_t kSeriesWindowStarts = 0x800961E0;  // 20 x s32
constexpr uint32_t kCarRanking = 0x80096230;        // 35 x s32 car ids
constexpr uint32_t kCarRaceDefs = 0x800962BC;       // 35 CarRaceDef
constexpr uint32_t kCourseDefs = 0x80096534;        // 58 CourseDef
constexpr uint32_t kDemoPresets = 0x80097754;       // 9 RaceSetup
constexpr uint32_t kLapChoices = 0x80099AF4;        // 12 x s32
constexpr uint32_t kDefaultProfileName = 0x800A0EE8;  // text
constexpr uint32_t kFieldGapParams = 0x800A12C4;    // 4 x f32: scale and offset of places 2-4, then of 5-8
constexpr uint32_t kNoTrackText = 0x800A1068;       // the text of a track no course uses

constexpr uint32_t kSeriesAwardBytes = 16;
constexpr uint32_t kSeriesBaseTimeBytes = 24;
constexpr uint32_t kSeriesRequirementBytes = 12;
}  // namespace game_tables

// GameOptions, 24 bytes at game_options.
namespace game_options {
constexpr uint32_t kAddress = 0x80099970;
constexpr uint32_t kMusicSetting = 0x00;         // s32 0-9
constexpr uint32_t kEffectSetting = 0x04;        // s32 0-9
constexpr uint32_t kGearboxSetting = 0x08;       // s32: kGearboxChoose, kGearboxManual, else automatic
constexpr uint32_t kCameraOption = 0x0C;         // s32
constexpr uint32_t kUnitsOption = 0x10;          // u8: 77 (M) picks the first set of speed units
constexpr uint32_t kLayoutOption = 0x11;         // u8: 76 keeps the 2D layout doubled in a race
constexpr uint32_t kSwitchOption = 0x12;         // u8 on/off, the last row of the options screen
constexpr uint32_t kLapChoice = 0x13;            // u8 index into lap_choices
constexpr uint32_t kVersusComputerCars = 0x14;   // u8
constexpr uint32_t kVersusOption = 0x15;         // u8, copied into the race set-up
constexpr uint32_t kBytes = 24;
constexpr int32_t kGearboxManual = 1;
constexpr int32_t kGearboxChoose = 2;   // chosen by each player during the start countdown
constexpr uint8_t kSecondLayout = 76;
constexpr uint8_t kFirstUnits = 77;
constexpr int32_t kLastVolumeSetting = 9;  // music and effects settings run 0-9
constexpr uint8_t kLastLapChoice = 11;     // lap_choices holds twelve entries
}  // namespace game_options

// CarSpec, 128 bytes, per car id.
namespace car_spec {
constexpr uint32_t kName = 0x00;        // u32 text
constexpr uint32_t kKind = 0x3C;        // s32, 0-2
constexpr uint32_t kUnlockRank = 0x40;  // s32
constexpr uint32_t kRatings = 0x44;     // 4 x s32
constexpr uint32_t kStats = 0x54;       // 9 x s32
constexpr uint32_t kTeam = 0x78;        // s32, 0-14
constexpr uint32_t kBytes = 128;
}  // namespace car_spec

// TrackDef, 68 bytes.
namespace track_def {
constexpr uint32_t kText = 0x00;
constexpr uint32_t kRenderPreset = 0x1C;  // s32
constexpr uint32_t kBackground = 0x20;    // bytes red, green, blue
constexpr uint32_t kSkidColours = 0x24;   // 8 x u32, one per surface kind
constexpr uint32_t kBytes = 68;
}  // namespace track_def

// CourseDef, 80 bytes; its three records are CourseRecord {value f32, holder 16 bytes}.
namespace course_def {
constexpr uint32_t kTrack = 0x00;              // s32, 0-12
constexpr uint32_t kInitiallyUnlocked = 0x04;  // u8
constexpr uint32_t kLaps = 0x08;               // s32
constexpr uint32_t kTrackFlag = 0x0C;          // u8
constexpr uint32_t kLayout = 0x10;             // s32
constexpr uint32_t kBestLap = 0x14;
constexpr uint32_t kBestTime = 0x28;
constexpr uint32_t kTopRecord = 0x3C;
constexpr uint32_t kRecordHolder = 0x04;       // within a CourseRecord
constexpr uint32_t kBytes = 80;
}  // namespace course_def

// SeriesDef, 32 bytes.
namespace series_def {
constexpr uint32_t kPrizeBase = 0x00;
constexpr uint32_t kRaceCount = 0x04;
constexpr uint32_t kCourses = 0x08;  // 6 x s32 course indices
constexpr uint32_t kBytes = 32;
}  // namespace series_def

// CarRaceDef, 18 bytes: nine halfwords, rows packed without a gap, so a row may start at an odd
// halfword of its word.
namespace car_race_def {
constexpr uint32_t kBase = 0x00;             // first car_ranking index of the opponents
constexpr uint32_t kCode1Or2Laps = 0x02;
constexpr uint32_t kReward2Laps = 0x04;
constexpr uint32_t kCode3Laps = 0x06;
constexpr uint32_t kReward3Laps = 0x08;
constexpr uint32_t kCode4Laps = 0x0A;
constexpr uint32_t kReward4Laps = 0x0C;
constexpr uint32_t kCodeLongRace = 0x0E;
constexpr uint32_t kReward5Laps = 0x10;
constexpr uint32_t kBytes = 18;

inline int16_t field(const uint8_t* rdram, int32_t car_id, uint32_t offset) {
    return recomp::load_s16(rdram, game_tables::kCarRaceDefs + kBytes * static_cast<uint32_t>(car_id) + offset);
}
}  // namespace car_race_def

}  // namespace zrv::game
