#pragma once
// The game's RSP microcode performed on the host: a command interpreter over the main list (stream A)
// and the transform list (stream B). Its routines are reached by their instruction addresses, the
// values that the microcode's tables, r26, r31 and the resume word at DMEM 0xF00 hold; the address
// space and the DMEM layout are the microcode's own.
#include <cstdint>

namespace zrv::rsp {

// Instruction addresses of the microcode's routines.
enum UcodeRoutine : uint32_t {
    kStreamARefillDone = 0x10F0,
    kFetchA = 0x10F8,
    kStreamBRefillDone = 0x1164,
    kFetchB = 0x116C,
    kEndOfStreamB = 0x1188,
    kEndOfStreamA = 0x11AC,
    kNoOperation = 0x11E8,
    kDmaCommand = 0x11EC,
    kWaitDmaNext = 0x1208,
    kStoreDmemWord = 0x1210,
    kTransposeMatrix = 0x1218,
    kMatrixProduct = 0x1258,
    kVertexTransform = 0x12FC,
    kVertexLoop = 0x1324,
    kShadingCoords = 0x1444,
    kDirectionTransform = 0x1570,
    kDirectionLoop = 0x1578,
    kRunBlock = 0x1610,
    kBlockRefillDone = 0x162C,
    kBlockNextWord = 0x1634,
    kContinueAfterFlush = 0x165C,
    kEndOfBlock = 0x1664,
    kFlushOutput = 0x16E0,
    kFlushWrite = 0x16E8,
    kSaveWord = 0x16F8,
    kEmitSavedWord = 0x1704,
    kOtherModesHigh = 0x1720,
    kOtherModesLow = 0x1758,
    kSetOtherModesMask = 0x1790,
    kMaskedOtherModes = 0x17A4,
    kRdpPassThrough = 0x17DC,
    kTriangleHeader = 0x17EC,
    kPrimitiveChains = 0x17F4,
    kBlockTypeFlush = 0x180C,
    kBlockTypeFlush2 = 0x1810,
    kFlushAfterPrimitive = 0x1820,
    kYieldAfterPrimitive = 0x1828,
    kBlockFetched = 0x1854,
    kBlockTypeDispatch = 0x1880,
    kStateCacheCheck = 0x1894,
    kBlockTypeQuad = 0x18E4,
    kQuadSecondTriangle = 0x18F4,
    kBlockTypeTriangle = 0x18F8,
    kSaveAudioState = 0x1BCC,
    kWaitDmaNext2 = 0x1BE8,
    kResampleMix = 0x1BF0,
    kClearMixBuffer = 0x1CD4,
    kLoadCodebook = 0x1CF0,
    kLoadCodebookStep1 = 0x1D00,
    kLoadCodebookStep2 = 0x1D08,
    kLoadCodebookStep3 = 0x1D14,
    kAudioDecode = 0x1D20,
    kAudioDecodeStep1 = 0x1D34,
    kAudioDecodeStep2 = 0x1D50,
    kRaiseSpBreak = 0x1FBC,
};

// Exit codes of zrv_ucode.
constexpr uint32_t kUcodeFinished = 1;
constexpr uint32_t kUcodeUnhandledJump = 3;

// DMEM of the microcode that more than one command family uses.
namespace ucode_dmem {
constexpr uint32_t kOtherModes = 0x8F0;
constexpr uint32_t kOtherModesMask = 0x8F8;
constexpr uint32_t kSavedWord = 0x900;
constexpr uint32_t kVectorConstants = 0x930;
constexpr uint32_t kYieldState = 0x940;
constexpr uint32_t kStreamBState = 0x941;
constexpr uint32_t kStreamABuffer = 0x970;
constexpr uint32_t kStreamBBuffer = 0xA70;
constexpr uint32_t kBlockBuffer = 0xB70;
constexpr uint32_t kDispatchTable = 0xBB0;
constexpr uint32_t kTriangleHeader = 0xC1E;
constexpr uint32_t kStaging = 0xC20;
constexpr uint32_t kLinkMask = 0xEE0;
constexpr uint32_t kResumeA = 0xF00;
constexpr uint32_t kTaskFlags = 0xFC4;
constexpr uint32_t kTaskOutputStart = 0xFE8;
constexpr uint32_t kTaskOutputEnd = 0xFEC;
constexpr uint32_t kTaskMainList = 0xFF0;
constexpr uint32_t kTaskTransformList = 0xFF8;
}  // namespace ucode_dmem

// Called only by zrv_ucode_entry; `ucode_addr` is not used.
uint32_t zrv_ucode(uint8_t* rdram, uint32_t ucode_addr);

// True for the addresses the interpreter has a routine for.
bool is_ucode_routine(uint32_t address);
// Every jump to a computed address (a table entry, r26, r31, the resume word) goes through this, so
// the unhandled-jump report can name the line that jumped.
uint32_t note_jump(uint32_t target, int line);
#define UCODE_JUMP(target) ::zrv::rsp::note_jump((target), __LINE__)

// Ends the running task after the routine in progress, as a normal end. The "[rsp]" line saying why is
// printed for the first few tasks of a run that end this way.
void end_ucode_task(const char* line);
// The microcode's polls of SP_STATUS for a signal the game sets or clears: until `signal` reads as
// `set`. Once the program is quitting the game's side never comes: the wait then ends the task with
// `quit_line` and returns false.
bool wait_for_signal(uint8_t* rdram, uint32_t signal, bool set, const char* quit_line);

// RDP output (rdp_output.cpp). Staging: before a command that would take the staged bytes past the
// 512-byte area, the staged ones are flushed first; the RDP sees the same commands either way.
void stage_rdp_command(uint8_t* rdram, const uint32_t* words, uint32_t word_count);
// The whole flush: DMA the staged bytes to the output buffer, then publish them with DPC_END.
void flush_rdp_output(uint8_t* rdram);
// Its two halves, as routines 0x16E0 (wraps to the buffer start when the bytes do not fit) and 0x16E8.
// False when the bytes cannot be written (a buffer smaller than the flush, or a part the RDP has not
// read): they are dropped and the task ends.
bool flush_wrap_if_full(uint8_t* rdram);
bool flush_write(uint8_t* rdram);
// Starts running the RDP-word block at a game address; its end returns to r26, flushing first when
// `flush_at_end`. Returns the next routine address.
uint32_t start_rdp_word_block(uint8_t* rdram, uint32_t address, bool flush_at_end);
// The RDP-word block handlers and the block loop; each returns the next routine address.
uint32_t run_block_routine(uint8_t* rdram, uint32_t routine);

// v30 = v0 + v31 lane 6, recomputed when stream A resumes or a chain starts.
void recompute_v30();

// Routines of the command families: each returns the next routine address. Matrices and vertices
// (transforms.cpp), directions (directions.cpp), shading (shading.cpp), primitive chains
// (primitive_chains.cpp), the audio commands (audio.cpp).
uint32_t ucode_matrix_transpose(uint8_t* rdram, uint32_t routine);
uint32_t ucode_matrix_product(uint8_t* rdram, uint32_t routine);
uint32_t ucode_vertex_transform(uint8_t* rdram, uint32_t routine);
uint32_t ucode_shading_coords(uint8_t* rdram, uint32_t routine);
uint32_t ucode_direction_transform(uint8_t* rdram, uint32_t routine);
uint32_t ucode_primitive_chains(uint8_t* rdram, uint32_t routine);
uint32_t ucode_audio_save_state(uint8_t* rdram, uint32_t routine);
uint32_t ucode_audio_resample_mix(uint8_t* rdram, uint32_t routine);
uint32_t ucode_audio_clear_mix(uint8_t* rdram, uint32_t routine);
uint32_t ucode_audio_load_codebook(uint8_t* rdram, uint32_t routine);
uint32_t ucode_audio_decode(uint8_t* rdram, uint32_t routine);

}  // namespace zrv::rsp
