#pragma once
// The game's Controller Pak save manager: its state record, the request it hands to the controller
// thread, the queues and buffers they share, and the two files packed into the file buffer.
#include "game/abi.h"

namespace zrv::game {

// PakManager, 1,244 bytes, inside the front end's controller context.
namespace pak_manager {
constexpr uint32_t kAddress = 0x800932F4;
constexpr uint32_t kPanels = 0x000;            // 15 front-end panels
constexpr uint32_t kPanelBytes = 56;
constexpr uint32_t kPortKind = 0x3EC;          // 4 x s32 PakPortKind
constexpr uint32_t kPortFile = 0x3FC;          // 4 x s32 PakFileState
constexpr uint32_t kStep = 0x40C;              // s32, 11 = idle
constexpr uint32_t kOperation = 0x410;         // s32 PakOperation
constexpr uint32_t kSurveyPort = 0x414;        // s32 port of the running all-ports pass
constexpr uint32_t kSelectedPort = 0x418;      // s32
constexpr uint32_t kSlotEmpty = 0x420;         // 3 x s32
constexpr uint32_t kSelectedSlot = 0x42C;      // s32
constexpr uint32_t kRetryCount = 0x430;        // s32
constexpr uint32_t kFileNumber = 0x434;        // 4 x s32
constexpr uint32_t kLastError = 0x444;         // s32
constexpr uint32_t kPakReady = 0x448;          // 4 x u8
constexpr uint32_t kControllerPresent = 0x44C; // 4 x u8
constexpr uint32_t kPakId = 0x450;             // 4 x 32 bytes
constexpr uint32_t kPakMask = 0x4D0;           // u8
constexpr uint32_t kRequestPending = 0x4D1;    // u8
constexpr uint32_t kScreenReady = 0x4D2;       // u8
constexpr uint32_t kFinished = 0x4D3;          // u8
constexpr uint32_t kSaved = 0x4D4;             // u8
constexpr uint32_t kLoadStarted = 0x4D5;       // u8
constexpr uint32_t kSaveStarted = 0x4D6;       // u8
constexpr uint32_t kBootLoad = 0x4D7;          // u8
constexpr uint32_t kRecordsOnly = 0x4D8;       // u8
constexpr uint32_t kMessageOpen = 0x4D9;       // u8
constexpr uint32_t kConfirmPending = 0x4DA;    // u8
constexpr uint32_t kReplayKind = 0x4DB;        // u8: 1 races of game mode 5, 0 the others

constexpr int32_t kPorts = 4;
constexpr int32_t kSaveSlots = 3;
constexpr int32_t kIdleStep = 11;
constexpr uint32_t kPakIdBytes = 32;

// PakPortKind
constexpr int32_t kUsablePak = 0;
constexpr int32_t kDamagedPak = 1;
constexpr int32_t kRumblePak = 2;
constexpr int32_t kNotExamined = 3;
// PakFileState
constexpr int32_t kCareerFile = 0;
constexpr int32_t kReplayFile = 1;
constexpr int32_t kFileAbsent = 3;
constexpr int32_t kNoRoom = 4;
constexpr int32_t kFileUnknown = 5;
// PakOperation
constexpr int32_t kLoadCareer = 0;
constexpr int32_t kSaveCareer = 1;
constexpr int32_t kLoadReplay = 2;
constexpr int32_t kSaveReplay = 3;

constexpr uint32_t port_word(uint32_t pm, uint32_t field, int32_t port) { return pm + field + 4 * static_cast<uint32_t>(port); }
}  // namespace pak_manager

// The pak screen inside PakManager: five sprites, the icons' palette, and the panel roles.
namespace pak_screen {
constexpr uint32_t kSprites = 0x348;       // 5 sprite records of 32 bytes
constexpr uint32_t kSpriteBytes = 0x20;
constexpr uint32_t kPalette = 0x3E8;       // u32 address of the 512-byte palette
constexpr int32_t kLine = 0, kController = 1, kPak = 2, kRumble = 3, kBar = 4;
constexpr int32_t kSlotTablePanels = 12;   // panels 0-11: four columns of three rows
constexpr int32_t kMessageFirstPanel = 10; // panels 10-13: the message box's lines
constexpr uint32_t kNormal[3] = {143, 178, 204};
constexpr uint32_t kHighlight[3] = {255, 156, 25};
constexpr uint32_t kMessageTexts = 0x800999F4;  // pak_message_texts: text addresses by message line
constexpr uint32_t sprite(uint32_t pm, int32_t i) { return pm + kSprites + kSpriteBytes * static_cast<uint32_t>(i); }
constexpr uint32_t panel(uint32_t pm, int32_t k) { return pm + pak_manager::kPanels + pak_manager::kPanelBytes * static_cast<uint32_t>(k); }
}  // namespace pak_screen

// Messages of the pak screens, by the first entry of their lines in the message table.
namespace pak_message {
constexpr int32_t kNoFile = 1;
constexpr int32_t kNoPak = 2;
constexpr int32_t kDamaged = 4;
constexpr int32_t kRepairFailed = 8;
constexpr int32_t kNoRoomCareer = 9;
constexpr int32_t kNoRoomRace = 12;
constexpr int32_t kLoaded = 15;
constexpr int32_t kSaved = 18;
constexpr int32_t kOverwrite = 21;
constexpr int32_t kRaceSaving = 23;
constexpr int32_t kRaceLoading = 24;
constexpr int32_t kNoRaceKind1 = 25;
constexpr int32_t kNoRaceKind0 = 26;
constexpr int32_t kRepaired = 27;
}  // namespace pak_message

// Words the manager shares with the controller thread and the front end.
namespace pak_words {
constexpr uint32_t kRequest = 0x800DF980;         // the one PakRequest (layout in controller_thread.h)
constexpr uint32_t kRequestQueue = 0x800DF940;    // one slot, at kRequestSlot
constexpr uint32_t kRequestSlot = 0x800DF970;
constexpr uint32_t kReplyQueue = 0x800DF958;      // one slot, at kReplySlot
constexpr uint32_t kReplySlot = 0x800DF974;
constexpr uint32_t kReplyMessage = 0x800DF978;
constexpr uint32_t kFileState = 0x800DF9C0;       // the console's 32-byte file-state record
constexpr uint32_t kRecordedRaceHeader = 0x800DF9E0;
constexpr uint32_t kBusy = 0x80092EB8;            // s32: 1 while a request routine waits
constexpr uint32_t kCareerFileName = 0x80099A74;  // 16 bytes in the pak's character code
constexpr uint32_t kReplayFileName = 0x80099A64;
constexpr uint32_t kFileExtension = 0x80099A84;
constexpr uint32_t kCharTable = 0x80099AA8;       // 66 ASCII characters by pak character code
constexpr uint32_t kCompanyCode = 0x3751;
constexpr uint32_t kGameCode = 0x4E4B5145;
constexpr uint32_t kFileBufferBytes = 28672;      // pak_file_buffer, its address in the request
}  // namespace pak_words

// The career file: three save slots, the course records, the game options and the unlock bits.
namespace career_file {
constexpr uint32_t kBytes = 2816;
constexpr uint32_t kSlotStride = 64;
constexpr uint32_t kSlotsBytes = 192;
constexpr uint32_t kCourseRecords = 192;  // 58 x 44 bytes
constexpr uint32_t kCourseRecordBytes = 44;
constexpr uint32_t kOptions = 2744;
constexpr uint32_t kUnlocks = 2768;
constexpr uint32_t kUnlockBytes = 16;

// CareerSaveSlot, 48 bytes, staged at kSlotStaging.
constexpr uint32_t kSlotStaging = 0x80099988;
constexpr uint32_t kSlotBytes = 48;
constexpr uint32_t kName = 0x00;            // 12 bytes
constexpr uint32_t kPoints = 0x0C;
constexpr uint32_t kSecondSetBest = 0x10;   // 2 bits per series 10-19
constexpr uint32_t kFirstSetBest = 0x14;    // 2 bits per series 0-9
constexpr uint32_t kRaceTime = 0x18;
constexpr uint32_t kOwnedFirstCars = 0x1C;  // cars 0-16, car 0 in bit 16
constexpr uint32_t kOwnedLastCars = 0x20;   // cars 17-34, car 17 in bit 17
constexpr uint32_t kRestartCredits = 0x24;
constexpr uint32_t kSeriesCount = 0x28;     // s16
constexpr uint32_t kChosenCar = 0x2A;       // u8
constexpr uint32_t kChosenOption = 0x2B;    // u8
constexpr uint32_t kRank = 0x2C;            // u8
constexpr uint32_t kTeamLevel = 0x2D;       // u8
constexpr uint32_t kSetSelector = 0x2E;     // u8
constexpr uint32_t kTeamFlags = 0x2F;       // u8: team-4 flag high nibble, team-3 state low

// Course record block, 44 bytes, staged at kCourseStaging.
constexpr uint32_t kCourseStaging = 0x800999B8;
constexpr uint32_t kBestLapHolder = 0x00;
constexpr uint32_t kBestTimeHolder = 0x0C;
constexpr uint32_t kTopHolder = 0x18;
constexpr uint32_t kBestLapWhole = 0x24;     // s16
constexpr uint32_t kBestTimeWhole = 0x26;    // s16
constexpr uint32_t kBestLapHundredths = 0x28;
constexpr uint32_t kBestTimeHundredths = 0x29;
constexpr uint32_t kTopRecord = 0x2A;

// Unlock block, 16 bytes, staged at kUnlockStaging.
constexpr uint32_t kUnlockStaging = 0x800999E4;
constexpr uint32_t kAvailableLastCars = 0x0;   // cars 17-34, car 17 in bit 17
constexpr uint32_t kAvailableFirstCars = 0x4;  // cars 0-16, car 0 in bit 16
constexpr uint32_t kFirstCourses = 0x8;        // courses 0-29, course 0 in bit 29
constexpr uint32_t kLastCourses = 0xC;         // courses 30-57, course 30 in bit 27
}  // namespace career_file

// The recorded-race file: the race set-up, then the input recording with its length word.
namespace replay_file {
constexpr uint32_t kSetup = 0;
constexpr uint32_t kRecording = 160;
constexpr uint32_t kRecordingRoom = 28512;  // both demo buffers
}  // namespace replay_file

// The manager: a0 PakManager. Request routines give 1 when done, 0 while waiting for the reply.
void pakmgr_init(uint8_t* rdram, CpuContext* ctx);
void pakmgr_reset(uint8_t* rdram, CpuContext* ctx);
void pakmgr_is_done(uint8_t* rdram, CpuContext* ctx);
void pakmgr_has_saved(uint8_t* rdram, CpuContext* ctx);
void pakmgr_probe_paks(uint8_t* rdram, CpuContext* ctx);
void pakmgr_watch_controllers(uint8_t* rdram, CpuContext* ctx);
void pakmgr_watch_paks(uint8_t* rdram, CpuContext* ctx);
void pak_request_init_pak(uint8_t* rdram, CpuContext* ctx);
void pak_request_num_files(uint8_t* rdram, CpuContext* ctx);
void pak_request_free_blocks(uint8_t* rdram, CpuContext* ctx);
void pak_request_find_file(uint8_t* rdram, CpuContext* ctx);
void pak_request_file_state(uint8_t* rdram, CpuContext* ctx);
void pak_request_allocate_file(uint8_t* rdram, CpuContext* ctx);
void pak_request_read_write(uint8_t* rdram, CpuContext* ctx);  // a1 read flag, a2 whole flag
void pak_char_to_ascii(uint8_t* rdram, CpuContext* ctx);       // a1 pak character code

// The pak screen: a0 PakManager.
void pakmgr_load_assets(uint8_t* rdram, CpuContext* ctx);
void pakmgr_create_sprites(uint8_t* rdram, CpuContext* ctx);
void pakmgr_draw(uint8_t* rdram, CpuContext* ctx);
void pakmgr_create_headings(uint8_t* rdram, CpuContext* ctx);
void pakmgr_draw_screen(uint8_t* rdram, CpuContext* ctx);
void pakmgr_draw_frame(uint8_t* rdram, CpuContext* ctx);
void pakmgr_show_message(uint8_t* rdram, CpuContext* ctx);  // a1 message number

// The pak operations: a0 PakManager, once per frame for the step machines.
void pakmgr_save_career_step(uint8_t* rdram, CpuContext* ctx);  // a1 records-only flag
void pakmgr_load_career_step(uint8_t* rdram, CpuContext* ctx);  // a1 start-up flag
void func_800610CC(uint8_t* rdram, CpuContext* ctx);            // save a recorded race; a1 its kind
void func_8006135C(uint8_t* rdram, CpuContext* ctx);            // load a recorded race; a1 its kind
void pakmgr_start_operation(uint8_t* rdram, CpuContext* ctx);   // v0 1 taken, 0 refused
void pakmgr_repair_pak(uint8_t* rdram, CpuContext* ctx);
void pakmgr_dismiss_message(uint8_t* rdram, CpuContext* ctx);   // v0 1 when a question was withdrawn
void pakmgr_select_prev_slot(uint8_t* rdram, CpuContext* ctx);
void pakmgr_select_next_slot(uint8_t* rdram, CpuContext* ctx);
void pakmgr_select_prev_port(uint8_t* rdram, CpuContext* ctx);
void pakmgr_select_next_port(uint8_t* rdram, CpuContext* ctx);

void career_pack_save(uint8_t* rdram, CpuContext* ctx);
void pakmgr_pack_course_records(uint8_t* rdram, CpuContext* ctx);
void pakmgr_pack_options(uint8_t* rdram, CpuContext* ctx);
void pakmgr_pack_unlocks(uint8_t* rdram, CpuContext* ctx);
void pakmgr_unpack_course_records(uint8_t* rdram, CpuContext* ctx);
void pakmgr_unpack_options(uint8_t* rdram, CpuContext* ctx);
void pakmgr_unpack_unlocks(uint8_t* rdram, CpuContext* ctx);
void pakmgr_unpack_career(uint8_t* rdram, CpuContext* ctx);
void career_unpack(uint8_t* rdram, CpuContext* ctx);  // a0 career
void pakmgr_pack_replay(uint8_t* rdram, CpuContext* ctx);
void pakmgr_unpack_replay(uint8_t* rdram, CpuContext* ctx);

// The file buffer's game address, as the request record carries it.
uint32_t pak_file_buffer(const uint8_t* rdram);
// The recorded-race file in the buffer has a length word that can be a recording.
bool replay_length_accepted(const uint8_t* rdram);
// Its set-up (the head that the screens read first) can start a race; a refusal is logged.
bool replay_setup_accepted(const uint8_t* rdram);

}  // namespace zrv::game
