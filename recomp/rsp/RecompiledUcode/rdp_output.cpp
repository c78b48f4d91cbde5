// The microcode's RDP output: commands are staged in DMEM, copied by SP DMA into the task's output
// buffer and published with DPC_END; and the interpreter of RDP-word blocks, which stages most of
// their words unchanged.
#include <cstdio>

#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

namespace d = ucode_dmem;

constexpr uint32_t kStagingBytes = 512;
// Block words flush past this, so a block's output plus one triangle fits the staging area.
constexpr uint32_t kBlockFlushThreshold = 344;
constexpr uint32_t kBlockPiece = 64;
constexpr uint32_t kFirstBlockOpcode = 0xC9;
constexpr uint32_t kDramMask = 0xFFFFF8;

RspState& s = rsp_state;

uint32_t dpc_current(uint8_t* rdram) { return rsp_read_cop0(rdram, kCop0DpcCurrent); }

// The staged bytes cannot be written: they are dropped, so staging stays within its area until the
// task ends at the next routine.
bool abandon_rdp_output(const char* format, uint32_t a, uint32_t b) {
    s.r[23] = 0;
    char line[200];
    std::snprintf(line, sizeof line, format, a, b);
    end_ucode_task(line);
    return false;
}

// The RDP has left the part of the buffer that the staged bytes are about to overwrite.
bool rdp_left_the_region(uint8_t* rdram) {
    const uint32_t from = s.r[22] & kDramMask;
    const uint32_t current = dpc_current(rdram);
    if (!(from < current && current <= from + s.r[23])) return true;
    return abandon_rdp_output("[rsp] o RDP ainda nao leu a parte do buffer de saida a reescrever (DPC_CURRENT %06X, "
                              "%u bytes esperando): tarefa encerrada\n",
                              current, s.r[23]);
}

void refill_block(uint8_t* rdram) {
    rsp_dma(rdram, 0, d::kBlockBuffer, s.r[24], kBlockPiece - 1);
    s.r[24] += kBlockPiece;
    s.r[25] = static_cast<uint32_t>(-static_cast<int32_t>(kBlockPiece));
}

uint32_t block_handler(uint32_t first_word) {
    // Words below 0xC9 have no entry: their lookup lands below the table, as the microcode's does.
    const int32_t entry = static_cast<int32_t>(first_word >> 24) - static_cast<int32_t>(kFirstBlockOpcode);
    return dmem_u16(static_cast<uint32_t>(static_cast<int32_t>(d::kDispatchTable) + 2 * entry));
}

void stage_pair(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t words[2] = {w0, w1};
    stage_rdp_command(rdram, words, 2);
}

// A field of an other-modes word: length - 1 in bits 0..4, 32 - shift - length in bits 8..12.
uint32_t other_modes_field_mask(uint32_t first_word) {
    const uint32_t length = (first_word & 0x1F) + 1;
    const uint32_t shift = (32 - length - ((first_word >> 8) & 0x1F)) & 31;
    const uint32_t ones = length >= 32 ? 0xFFFFFFFFu : (1u << length) - 1;
    return ones << shift;
}

void stage_other_modes(uint8_t* rdram) {
    stage_pair(rdram, dmem_u32(d::kOtherModes), dmem_u32(d::kOtherModes + 4));
}

}  // namespace

void stage_rdp_command(uint8_t* rdram, const uint32_t* words, uint32_t word_count) {
    if (s.r[23] + 4 * word_count > kStagingBytes) flush_rdp_output(rdram);
    for (uint32_t i = 0; i < word_count; i++) dmem_set_u32(d::kStaging + s.r[23] + 4 * i, words[i]);
    s.r[23] += 4 * word_count;
}

// The RDP reads the output buffer on this very thread: the forwarding behind each DPC_END write
// is synchronous, so DPC_CURRENT and a pending start never change while the microcode polls them. A
// wait that is not over at once would never be; the task ends instead, with one line.
bool flush_wrap_if_full(uint8_t* rdram) {
    const uint32_t start = dmem_u32(d::kTaskOutputStart);
    const uint32_t end = dmem_u32(d::kTaskOutputEnd);
    const int64_t room = static_cast<int64_t>(end) - s.r[22] - s.r[23];
    if (room >= 0) return true;
    if (static_cast<int64_t>(end) - start < s.r[23]) {
        return abandon_rdp_output("[rsp] buffer de saida do RDP pequeno demais (%u bytes) para uma descarga de %u "
                                  "bytes: tarefa encerrada\n",
                                  end - start, s.r[23]);
    }
    const uint32_t current = dpc_current(rdram);
    if ((rsp_read_cop0(rdram, kCop0DpcStatus) & kDpcStatusStartValid) || current == (start & kDramMask)) {
        return abandon_rdp_output("[rsp] o RDP nao saiu do inicio do buffer de saida (DPC_CURRENT %06X, %u bytes "
                                  "esperando): tarefa encerrada\n",
                                  current, s.r[23]);
    }
    s.r[22] = start;
    // Checked before the new start is published, so that an ended task leaves no start pending.
    if (!rdp_left_the_region(rdram)) return false;
    rsp_write_cop0(rdram, kCop0DpcStart, s.r[22]);
    return true;
}

bool flush_write(uint8_t* rdram) {
    if (!rdp_left_the_region(rdram)) return false;
    if (s.r[23] != 0) rsp_dma(rdram, 1, d::kStaging, s.r[22], s.r[23] - 1);
    s.r[22] += s.r[23];
    s.r[23] = 0;
    rsp_write_cop0(rdram, kCop0DpcEnd, s.r[22]);
    return true;
}

void flush_rdp_output(uint8_t* rdram) {
    if (flush_wrap_if_full(rdram)) flush_write(rdram);
}

uint32_t start_rdp_word_block(uint8_t* rdram, uint32_t address, bool flush_at_end) {
    s.r[24] = address;
    s.r[21] = flush_at_end ? 1 : 0;
    refill_block(rdram);
    return kBlockRefillDone;
}

uint32_t run_block_routine(uint8_t* rdram, uint32_t routine) {
    switch (routine) {
    case kRunBlock:  // stream command 0x0E: the block's address in the second word
        return start_rdp_word_block(rdram, s.r[27], true);
    case kBlockRefillDone:
    case kContinueAfterFlush:
        return kBlockNextWord;
    case kBlockNextWord: {
        if (s.r[25] == 0) {
            refill_block(rdram);
            return kBlockRefillDone;
        }
        const uint32_t at = d::kBlockBuffer + kBlockPiece + s.r[25];
        s.r[12] = dmem_u32(at);
        s.r[13] = dmem_u32(at + 4);
        const uint32_t handler = block_handler(s.r[12]);
        if (s.r[23] >= kBlockFlushThreshold) {
            s.r[31] = kContinueAfterFlush;
            return kFlushOutput;
        }
        s.r[25] += 8;
        s.r[31] = kBlockNextWord;
        return UCODE_JUMP(handler);
    }
    case kRdpPassThrough:
        stage_pair(rdram, s.r[12], s.r[13]);
        return UCODE_JUMP(s.r[31]);
    case kSaveWord:
        dmem_set_u32(d::kSavedWord, s.r[13]);
        return UCODE_JUMP(s.r[31]);
    case kEmitSavedWord:
        stage_pair(rdram, dmem_u32(d::kSavedWord), s.r[13]);
        return UCODE_JUMP(s.r[31]);
    case kOtherModesHigh:
    case kOtherModesLow: {
        const uint32_t at = d::kOtherModes + (routine == kOtherModesLow ? 4 : 0);
        dmem_set_u32(at, (dmem_u32(at) & ~other_modes_field_mask(s.r[12])) | s.r[13]);
        stage_other_modes(rdram);
        return UCODE_JUMP(s.r[31]);
    }
    case kSetOtherModesMask:
        // The forced top byte lets the masked update take the opcode byte of its own word.
        dmem_set_u32(d::kOtherModesMask, s.r[12] | 0xFF000000u);
        dmem_set_u32(d::kOtherModesMask + 4, s.r[13]);
        return UCODE_JUMP(s.r[31]);
    case kMaskedOtherModes:
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t mask = dmem_u32(d::kOtherModesMask + 4 * i);
            const uint32_t word = i == 0 ? s.r[12] : s.r[13];
            const uint32_t at = d::kOtherModes + 4 * i;
            dmem_set_u32(at, (dmem_u32(at) & ~mask) | (word & mask));
        }
        stage_other_modes(rdram);
        return UCODE_JUMP(s.r[31]);
    case kTriangleHeader:
        dmem_set_u16(d::kTriangleHeader, static_cast<uint16_t>(s.r[13]));
        return UCODE_JUMP(s.r[31]);
    case kEndOfBlock:
        // Blocks run by the stream command publish their output; a chain's blocks leave it staged.
        if (s.r[21] == 1) {
            s.r[31] = s.r[26];
            return kFlushOutput;
        }
        return UCODE_JUMP(s.r[26]);
    default:
        return routine;
    }
}

}  // namespace zrv::rsp
