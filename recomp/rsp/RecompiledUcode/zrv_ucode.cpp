// The microcode's skeleton: start-up, the two command streams, the yield protocol that runs the next
// frame's transform list inside this frame's main list, and the end of a task.
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_stats.h"
#include "shell/run_monitor.h"

namespace zrv::rsp {

namespace {

namespace d = ucode_dmem;

// These are the addresses the loop in zrv_ucode accepts. A routine needs both an entry here and a
// case in step: with a case but no entry its address is reported as an unhandled jump, and with an
// entry but no case step returns the same address and the loop never moves on.
constexpr uint32_t kRoutines[] = {
    kStreamARefillDone, kFetchA, kStreamBRefillDone, kFetchB, kEndOfStreamB, kEndOfStreamA, kNoOperation,
    kDmaCommand, kWaitDmaNext, kStoreDmemWord, kTransposeMatrix, kMatrixProduct, kVertexTransform,
    kVertexLoop, kShadingCoords, kDirectionTransform, kDirectionLoop, kRunBlock, kBlockRefillDone,
    kBlockNextWord, kContinueAfterFlush, kEndOfBlock, kFlushOutput, kFlushWrite, kSaveWord, kEmitSavedWord,
    kOtherModesHigh, kOtherModesLow, kSetOtherModesMask, kMaskedOtherModes, kRdpPassThrough,
    kTriangleHeader, kPrimitiveChains, kBlockTypeFlush, kBlockTypeFlush2, kFlushAfterPrimitive,
    kYieldAfterPrimitive, kBlockFetched, kBlockTypeDispatch, kStateCacheCheck, kBlockTypeQuad,
    kQuadSecondTriangle, kBlockTypeTriangle, kSaveAudioState, kWaitDmaNext2, kResampleMix, kClearMixBuffer,
    kLoadCodebook, kLoadCodebookStep1, kLoadCodebookStep2, kLoadCodebookStep3, kAudioDecode,
    kAudioDecodeStep1, kAudioDecodeStep2, kRaiseSpBreak,
};
static_assert(std::size(kRoutines) == 55);

// SP_STATUS write words of the microcode.
constexpr uint32_t kStatusStartTask = 0x42800;  // clear SIG1 and SIG2, set SIG4
constexpr uint32_t kStatusClearSig0 = 0x200;
constexpr uint32_t kStatusSetSig2 = 0x4000;     // the task has ended
constexpr uint32_t kStatusRaiseBreak = 0x12810;  // interrupt, clear SIG1 and SIG2, set SIG3
constexpr uint32_t kTaskFlagNoRdpInit = 1u << 3;

constexpr uint32_t kStreamPiece = 256;
// The DMA length register takes the length minus one, so 255 moves 256 bytes.
constexpr uint32_t kStreamPieceLengthReg = kStreamPiece - 1;
// The yield state byte goes from 0 (SIG0 not taken) to this value, then to kStreamDone once stream
// B has run to its end.
constexpr uint8_t kYieldTaken = 1;
constexpr uint8_t kStreamDone = 0xFF;

// Sentinel of the routine loop: the task has ended.
constexpr uint32_t kTaskEnded = 0xFFFFFFFFu;

RspState& s = rsp_state;

int jump_line = 0;
// Lets code deep inside a routine stop the task without passing kTaskEnded back; the loop tests it
// after every step.
bool task_ending = false;
uint32_t ending_lines = 0;
constexpr uint32_t kLoggedEndings = 10;

uint32_t status_read(uint8_t* rdram) { return rsp_read_cop0(rdram, kCop0SpStatus); }
void status_write(uint8_t* rdram, uint32_t value) { rsp_write_cop0(rdram, kCop0SpStatus, value); }

// The index counts up from -256 to 0 and is added to the end of the buffer, so zero means the
// piece is used up. After 32 commands of 8 bytes it wraps to 0 and the next fetch loads again. The
// address is left at the following piece.
void refill_stream(uint8_t* rdram, uint32_t buffer, uint32_t& address, uint32_t& index) {
    rsp_dma(rdram, 0, buffer, address, kStreamPieceLengthReg);
    index = static_cast<uint32_t>(-static_cast<int32_t>(kStreamPiece));
    address += kStreamPiece;
}

// The opcode byte is a byte offset into a table of halfwords, not an entry number, so opcodes have
// to be even: 0x14 reads the eleventh entry.
uint32_t dispatch_entry(uint32_t opcode_byte) { return dmem_u16(d::kDispatchTable + opcode_byte); }

// Taking the yield signal: SIG0 cleared, stream B runs at the next yield point.
void take_yield(uint8_t* rdram) {
    status_write(rdram, kStatusClearSig0);
    dmem_set_u8(d::kYieldState, kYieldTaken);
}

void start_up(uint8_t* rdram) {
    // Still true if the previous task was cut short, in which case this one would stop after its
    // first step.
    task_ending = false;
    s.r[0] = 0;
    s.r[2] = dmem_u32(d::kTaskFlags);
    s.r[30] = dmem_u32(d::kTaskMainList);
    s.r[17] = dmem_u32(d::kTaskTransformList);
    // Zero indexes mark both stream buffers as empty, so the first fetch of each stream loads a
    // piece.
    s.r[29] = 0;
    s.r[16] = 0;
    // v0 is the zero operand of the vector routines, which use it for clearing, comparing and
    // reading fractions.
    std::fill(std::begin(s.v[0]), std::end(s.v[0]), int16_t{0});
    std::fill(std::begin(s.acc_low), std::end(s.acc_low), uint16_t{0});
    // A carry left over here would be added in by the next VADD.
    s.vco = 0;
    // Has to be loaded before recompute_v30 or any routine that takes its constants from v31.
    for (uint32_t lane = 0; lane < 8; lane++) {
        s.v[31][lane] = static_cast<int16_t>(dmem_u16(d::kVectorConstants + 2 * lane));
    }
    status_write(rdram, kStatusStartTask);
    if (!(s.r[2] & kTaskFlagNoRdpInit)) {
        // No wait for a pending start: nothing could clear it (the RDP reads on this thread, and the
        // output never leaves one pending), and the DPC_END write below takes the new start anyway.
        s.r[22] = dmem_u32(d::kTaskOutputStart);
        s.r[23] = 0;
        rsp_write_cop0(rdram, kCop0DpcStatus, 1);  // commands come from game memory
        // START and END get the same address, which gives the RDP an empty range: nothing runs
        // until END is moved forward.
        rsp_write_cop0(rdram, kCop0DpcStart, s.r[22]);
        rsp_write_cop0(rdram, kCop0DpcEnd, s.r[22]);
    }
    // r26 is the return address of the command handlers: the fetch routine of whichever stream is
    // running.
    s.r[26] = kFetchA;
}

// Runs one routine and returns the next one's address.
uint32_t step(uint8_t* rdram, uint32_t pc) {
    switch (pc) {
    case kFetchA:
        // Sampled before any refill and tested in kStreamARefillDone, so a signal raised after
        // this read is seen at the next command.
        s.r[1] = rsp_check_sp_status();
        if (s.r[29] != 0) return kStreamARefillDone;
        refill_stream(rdram, d::kStreamABuffer, s.r[30], s.r[29]);
        s.r[31] = kStreamARefillDone;
        return UCODE_JUMP(s.r[31]);
    case kStreamARefillDone: {
        const uint32_t at = d::kStreamABuffer + kStreamPiece + s.r[29];
        s.r[28] = dmem_u32(at);
        s.r[27] = dmem_u32(at + 4);
        const uint32_t handler = dispatch_entry(s.r[28] >> 24);
        // The index has not advanced yet, so the command just read is not lost: the jump to r26
        // fetches it again, now with SIG0 cleared. Stream B does not start here; it waits for
        // kYieldAfterPrimitive or the end of stream A.
        if (s.r[1] & kSpStatusSig0) {
            take_yield(rdram);
            return UCODE_JUMP(s.r[26]);
        }
        ucode_command_hook(kFetchSiteA, s.r[28]);
        // Advanced before the handler runs, so if the handler gives way to stream B, stream A
        // later continues with the following command.
        s.r[29] += 8;
        return UCODE_JUMP(handler);
    }
    // Unlike kFetchA, this does not sample the status, so stream B is not interrupted by SIG0.
    case kFetchB:
        if (s.r[16] != 0) return kStreamBRefillDone;
        refill_stream(rdram, d::kStreamBBuffer, s.r[17], s.r[16]);
        s.r[31] = kStreamBRefillDone;
        return UCODE_JUMP(s.r[31]);
    case kStreamBRefillDone: {
        const uint32_t at = d::kStreamBBuffer + kStreamPiece + s.r[16];
        s.r[28] = dmem_u32(at);
        s.r[27] = dmem_u32(at + 4);
        const uint32_t handler = dispatch_entry(s.r[28] >> 24);
        ucode_command_hook(kFetchSiteB, s.r[28]);
        s.r[16] += 8;
        return UCODE_JUMP(handler);
    }
    // If stream B has already run, both lists are done and the task ends. Otherwise B still has to
    // run: at once if SIG0 was taken earlier, or after waiting for it if the state is still 0.
    case kEndOfStreamA:
        if (dmem_u8(d::kYieldState) == kStreamDone) return kTaskEnded;
        // Written by stream A's end, whatever the name suggests: it tells kEndOfStreamB that there
        // is no stream A to go back to.
        dmem_set_u8(d::kStreamBState, kStreamDone);
        s.r[26] = kFetchB;
        if (dmem_u8(d::kYieldState) == 0) {
            if (!wait_for_signal(rdram, kSpStatusSig0, true,
                                 "[rsp] o programa esta saindo: tarefa encerrada sem esperar o SIG0\n"))
                return kTaskEnded;
            take_yield(rdram);
        }
        return UCODE_JUMP(s.r[26]);
    case kEndOfStreamB:
        if (dmem_u8(d::kStreamBState) != 0) return kTaskEnded;
        // No longer equal to kYieldTaken, so later primitives do not start stream B again, and
        // stream A's end closes the task.
        dmem_set_u8(d::kYieldState, kStreamDone);
        s.r[26] = kFetchA;
        s.r[15] = dmem_u32(d::kLinkMask);
        // setup_triangle reads v30 as an input, so it is rebuilt before stream A's chain resumes.
        recompute_v30();
        return UCODE_JUMP(dmem_u16(d::kResumeA));
    case kNoOperation:
    case kWaitDmaNext:
    case kWaitDmaNext2:
        return UCODE_JUMP(s.r[26]);
    case kDmaCommand:
        // Word 0: bit 23 direction, bits 12..22 length - 1, bits 0..11 DMEM address.
        rsp_dma(rdram, (s.r[28] >> 23) & 1, s.r[28] & 0xFFF, s.r[27], (s.r[28] >> 12) & 0x7FF);
        return kWaitDmaNext;
    case kStoreDmemWord:
        dmem_set_u32(s.r[28] & 0xFFF, s.r[27]);
        return UCODE_JUMP(s.r[26]);
    // Raises the interrupt with SIG3 set, then holds the command stream until SIG3 is cleared from
    // outside.
    case kRaiseSpBreak:
        status_write(rdram, kStatusRaiseBreak);
        if (!wait_for_signal(rdram, kSpStatusSig3, false,
                             "[rsp] o programa esta saindo: tarefa encerrada sem esperar o SIG3\n"))
            return kTaskEnded;
        return UCODE_JUMP(s.r[26]);
    case kRunBlock:
    case kBlockRefillDone:
    case kBlockNextWord:
    case kContinueAfterFlush:
    case kEndOfBlock:
    case kSaveWord:
    case kEmitSavedWord:
    case kOtherModesHigh:
    case kOtherModesLow:
    case kSetOtherModesMask:
    case kMaskedOtherModes:
    case kRdpPassThrough:
    case kTriangleHeader:
        return run_block_routine(rdram, pc);
    // A flush returns through r31, not r26, so whoever jumps here must set r31 first. The fetch
    // routines also overwrite r31 when they refill.
    case kFlushOutput:
        if (!flush_wrap_if_full(rdram)) return kTaskEnded;
        return kFlushWrite;
    case kFlushWrite:
        if (!flush_write(rdram)) return kTaskEnded;
        return UCODE_JUMP(s.r[31]);
    case kTransposeMatrix:
        return ucode_matrix_transpose(rdram, pc);
    case kMatrixProduct:
        return ucode_matrix_product(rdram, pc);
    // Both addresses run the whole transform from its start, since ucode_vertex_transform ignores
    // the address it is given.
    case kVertexTransform:
    case kVertexLoop:
        return ucode_vertex_transform(rdram, pc);
    case kShadingCoords:
        return ucode_shading_coords(rdram, pc);
    case kDirectionTransform:
    case kDirectionLoop:
        return ucode_direction_transform(rdram, pc);
    case kYieldAfterPrimitive:
        // After each primitive of a chain: a taken SIG0 runs stream B now, and its end resumes here.
        if (dmem_u8(d::kYieldState) == kYieldTaken) {
            // The saved address is this same routine. On return the state is kStreamDone, the test
            // above fails and the chain carries on from where it stopped.
            dmem_set_u16(d::kResumeA, static_cast<uint16_t>(kYieldAfterPrimitive));
            s.r[26] = kFetchB;
            return UCODE_JUMP(s.r[26]);
        }
        return ucode_primitive_chains(rdram, pc);
    case kPrimitiveChains:
    case kBlockTypeFlush:
    case kBlockTypeFlush2:
    case kFlushAfterPrimitive:
    case kBlockFetched:
    case kBlockTypeDispatch:
    case kStateCacheCheck:
    case kBlockTypeQuad:
    case kQuadSecondTriangle:
    case kBlockTypeTriangle:
        return ucode_primitive_chains(rdram, pc);
    case kSaveAudioState:
        return ucode_audio_save_state(rdram, pc);
    case kResampleMix:
        return ucode_audio_resample_mix(rdram, pc);
    case kClearMixBuffer:
        return ucode_audio_clear_mix(rdram, pc);
    case kLoadCodebook:
    case kLoadCodebookStep1:
    case kLoadCodebookStep2:
    case kLoadCodebookStep3:
        return ucode_audio_load_codebook(rdram, pc);
    case kAudioDecode:
    case kAudioDecodeStep1:
    case kAudioDecodeStep2:
        return ucode_audio_decode(rdram, pc);
    default:
        return pc;  // not reached: the loop checks every address first
    }
}

// Reports the address and registers, then returns an error code; zrv_ucode passes it on without
// setting SIG2.
uint32_t unhandled_jump(uint32_t target) {
    std::fprintf(stderr, "Unhandled jump target 0x%04X in microcode zrv_ucode, coming from [%s:%d]\n", target,
                 "recomp/rsp/RecompiledUcode/zrv_ucode", jump_line);
    const uint32_t* r = s.r;
    std::fprintf(stderr,
                 "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
                 "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
                 "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
                 "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
                 0u, r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
                 r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29],
                 r[30], r[31]);
    return kUcodeUnhandledJump;
}

}  // namespace

// The count is not reset between tasks, so only the first ten endings of the whole run are
// printed, while the flag is set each time.
void end_ucode_task(const char* line) {
    task_ending = true;
    if (ending_lines++ < kLoggedEndings) {
        // Through printf, as every other log line: under the Windows C runtime fputs and the MinGW
        // printf take different stream locks, so a line of one could land inside a line of the other.
        std::printf("%s", line);
        std::fflush(stdout);
    }
}

// Polls until the signal is set or clear, as `set` asks. Quitting is checked only while the signal
// is not in that state, so one already there returns true even during shutdown. On false the
// caller must end its routine, as the task is already marked as ending.
bool wait_for_signal(uint8_t* rdram, uint32_t signal, bool set, const char* quit_line) {
    while (((status_read(rdram) & signal) != 0) != set) {
        if (zrv::shell::quit_requested.load()) {
            end_ucode_task(quit_line);
            return false;
        }
    }
    return true;
}

// Returns the target unchanged, so it can wrap a return value; the line is kept for the report in
// unhandled_jump.
uint32_t note_jump(uint32_t target, int line) {
    jump_line = line;
    return target;
}

bool is_ucode_routine(uint32_t address) {
    return std::find(std::begin(kRoutines), std::end(kRoutines), address) != std::end(kRoutines);
}

// A saturating add of v31[6] to each lane of v0. While v0 is zero every lane simply becomes
// v31[6]: 0x4000 there gives 0x4000 throughout, which refine_reciprocals doubles to its 0x8000.
void recompute_v30() {
    for (uint32_t lane = 0; lane < 8; lane++) {
        const int32_t sum = s.v[0][lane] + s.v[31][6];
        s.v[30][lane] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
}

// Each routine returns the address of the next instead of calling it, so long command lists do not
// deepen the stack.
uint32_t zrv_ucode(uint8_t* rdram, uint32_t) {
    start_up(rdram);
    uint32_t pc = UCODE_JUMP(kFetchA);
    for (;;) {
        if (!is_ucode_routine(pc)) return unhandled_jump(pc);
        pc = step(rdram, pc);
        // Tested before the next address check, because kTaskEnded is not in kRoutines and would
        // be reported as an unhandled jump.
        if (pc == kTaskEnded || task_ending) break;
    }
    // Also reached when a wait was cut short by quitting, so SIG2 is set then too.
    status_write(rdram, kStatusSetSig2);
    return kUcodeFinished;
}

}  // namespace zrv::rsp
