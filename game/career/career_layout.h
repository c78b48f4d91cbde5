#pragma once
// The career record (CareerState at career_state) and its sub-records, as offsets named once.
#include <cstdint>

#include "game/career/career_cheats.h"  // kCareerState

namespace zrv::game {

// CareerState, 4,356 bytes.
namespace career {
constexpr uint32_t kProfile = 0x000;           // CareerProfile
constexpr uint32_t kTeams = 0x02C;             // 15 CareerTeam
constexpr uint32_t kCurrentTeam = 0x284;       // s32
constexpr uint32_t kFirstSetSeries = 0x288;    // 10 CareerSeries, ids 0-9
constexpr uint32_t kSecondSetSeries = 0x6E8;   // 10 CareerSeries, ids 10-19
constexpr uint32_t kCurrentSeries = 0xB48;     // s32, within the active set
constexpr uint32_t kCars = 0xB4C;              // 35 CareerCar, one per car id
constexpr uint32_t kCourses = 0xE08;           // 58 CareerCourse
constexpr uint32_t kChosenCar = 0xFD8;         // u32: a CareerCar
constexpr uint32_t kResetFlag = 0xFDC;         // u8
constexpr uint32_t kLoaded = 0xFDD;            // u8: loaded from the Controller Pak
constexpr uint32_t kOpponentWindow = 0xFE0;    // s32
constexpr uint32_t kMessageCount = 0xFE4;      // s32
constexpr uint32_t kMessages = 0xFE8;          // 8 x {value s32, kind s32}
constexpr uint32_t kMessageCursor = 0x1028;    // s32
constexpr uint32_t kRecordName = 0x102C;       // 13 bytes
constexpr uint32_t kSecondSetOpened = 0x1039;  // u8
constexpr uint32_t kTeam4Flag = 0x103A;        // u8
constexpr uint32_t kTeam3State = 0x103B;       // u8: 0 none, 1 chosen, 2 acknowledged
constexpr uint32_t kPlayer1Car = 0x103C;       // s32
constexpr uint32_t kPlayer1Option = 0x1040;    // s32
constexpr uint32_t kPlayer2Car = 0x1044;       // s32
constexpr uint32_t kPlayer2Option = 0x1048;    // s32
constexpr uint32_t kVersusWins = 0x104C;       // 2 x s32
constexpr uint32_t kSingleWindow = 0x1054;     // s32
constexpr uint32_t kRivalRace = 0x1058;        // u8
constexpr uint32_t kStoredSetSelector = 0x105C;  // s32
constexpr uint32_t kRestartCredits = 0x1060;   // s32, 0-9
constexpr uint32_t kDemoFlag = 0x1064;         // u8
constexpr uint32_t kRaceEndCode = 0x1065;      // u8
constexpr uint32_t kSelectedCourse = 0x1068;   // s32
constexpr uint32_t kSelectedCar = 0x106C;      // s32
constexpr uint32_t kBrowseTeam = 0x1070;       // s32
constexpr uint32_t kRaceEndFlag = 0x1074;      // u8
constexpr uint32_t kGhostPresent = 0x1075;     // u8
constexpr uint32_t kReplayActive = 0x1076;     // u8
constexpr uint32_t kSlots = 0x107C;            // 8 CareerSlot
constexpr uint32_t kStandings = 0x10BC;        // 8 x s32: slot in each place of the standings
constexpr uint32_t kGridOrder = 0x10DC;        // 8 x s32: slot on each grid place
constexpr uint32_t kArmedTrackOption = 0x10FC; // u8
constexpr uint32_t kOptionA = 0x10FD;          // u8
constexpr uint32_t kOptionB = 0x10FE;          // u8
constexpr uint32_t kOptionC = 0x10FF;          // u8
constexpr uint32_t kTrackOption = 0x1100;      // u8

constexpr int32_t kTeamCount = 15;
// Team 12 holds car 34, its rival car, beyond its count of two until winning series 0 with car 33 (or
// a cheat) raises the count to three.
constexpr int32_t kRivalTeam = 12;
constexpr int32_t kRivalCar = 34;
constexpr int32_t kRivalTeamCar = 33;
constexpr int32_t kFirstSecondSetTeam = 7;
constexpr int32_t kSeriesPerSet = 10;
constexpr int32_t kCarCount = 35;
constexpr int32_t kCourseCount = 58;
constexpr int32_t kMessageSlots = 8;
constexpr uint32_t kMessageBytes = 8;
constexpr int32_t kSlotCount = 8;
constexpr uint32_t kSlotBytes = 8;  // {car id s32, series points s32}
constexpr uint32_t kSlotPoints = 4;
constexpr uint32_t kNameChars = 12;
}  // namespace career

// CareerProfile, 44 bytes at the start of the career.
namespace career_profile {
constexpr uint32_t kName = 0x00;         // 16 bytes
constexpr uint32_t kPoints = 0x10;       // s32
constexpr uint32_t kRank = 0x14;         // s32
constexpr uint32_t kPlaceCounts = 0x18;  // 3 x s32
constexpr uint32_t kRaceTime = 0x24;     // s32 seconds
constexpr uint32_t kSeriesCount = 0x28;  // s32
constexpr int32_t kMaxPoints = 100000000;
constexpr int32_t kCappedPoints = 99999999;
constexpr int32_t kStartRank = 30;
}  // namespace career_profile

// CareerTeam, 40 bytes.
namespace career_team {
constexpr uint32_t kId = 0x00;          // s32
constexpr uint32_t kCars = 0x04;        // 3 x u32 CareerCar
constexpr uint32_t kUnlocked = 0x10;    // u8
constexpr uint32_t kCarCount = 0x14;    // s32
constexpr uint32_t kCurrentCar = 0x18;  // s32
constexpr uint32_t kNewCarKind = 0x1C;  // s32, 8 = nothing new
constexpr uint32_t kRaced = 0x20;       // u8
constexpr uint32_t kLevel = 0x24;       // s32
constexpr uint32_t kBytes = 40;
constexpr int32_t kNothingNew = 8;
constexpr int32_t kMaxCars = 3;
}  // namespace career_team

// CareerCar, 20 bytes.
namespace career_car {
constexpr uint32_t kUnlocked = 0x00;   // u8
constexpr uint32_t kAvailable = 0x01;  // u8
constexpr uint32_t kOption = 0x04;     // s32
constexpr uint32_t kCarId = 0x08;      // s32
constexpr uint32_t kPodiums = 0x0C;    // s32
constexpr uint32_t kSeriesRun = 0x10;  // s32
constexpr uint32_t kBytes = 20;
}  // namespace career_car

// CareerSeries, 112 bytes.
namespace career_series {
constexpr uint32_t kCourses = 0x00;       // 6 x u32 CareerCourse
constexpr uint32_t kCurrentRace = 0x18;   // s32
constexpr uint32_t kUnlocked = 0x4C;      // u8
constexpr uint32_t kId = 0x50;            // s32, 0-19
constexpr uint32_t kRaceCount = 0x54;     // s32, 1-6
constexpr uint32_t kPrizeBase = 0x68;     // s32
constexpr uint32_t kBestPosition = 0x6C;  // s32, 0-2, 3 = none
constexpr uint32_t kBytes = 112;
constexpr int32_t kCourseSlots = 6;
constexpr int32_t kNoPosition = 3;
}  // namespace career_series

// CareerCourse, 8 bytes.
namespace career_course {
constexpr uint32_t kCourseIndex = 0x00;  // s32
constexpr uint32_t kDone = 0x04;         // u8
constexpr uint32_t kUnlocked = 0x05;     // u8
constexpr uint32_t kBytes = 8;
}  // namespace career_course

}  // namespace zrv::game
