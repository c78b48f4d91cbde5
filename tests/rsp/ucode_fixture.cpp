#include "tests/rsp/ucode_fixture.h"

#include <cstring>

#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"
#include "runtime/src/game_memory.h"
#include "runtime/src/rsp.h"
#include "shell/os_overrides.h"

namespace zrv::test {

using namespace zrv::rsp;

UcodeImage::UcodeImage() : bytes_(kUcodeDataSize, 0) {
    // Stream opcodes 0x00..0x26 the game uses; the rest do nothing.
    for (uint8_t op = 0; op <= 0x26; op += 2) set_stream_handler(op, kNoOperation);
    const std::pair<uint8_t, uint16_t> stream[] = {
        {0x02, kEndOfStreamA}, {0x04, kDmaCommand}, {0x06, kStoreDmemWord}, {0x08, kTransposeMatrix},
        {0x0A, kMatrixProduct}, {0x0C, kVertexTransform}, {0x0E, kRunBlock}, {0x10, kPrimitiveChains},
        {0x12, kRaiseSpBreak}, {0x14, kShadingCoords}, {0x18, kDirectionTransform}, {0x1A, kEndOfStreamB},
        {0x1C, kResampleMix}, {0x1E, kClearMixBuffer}, {0x22, kLoadCodebook}, {0x24, kAudioDecode},
        {0x26, kSaveAudioState},
    };
    for (const auto& [op, routine] : stream) set_stream_handler(op, routine);
    // Block words past the stream entries: RDP commands pass through, the microcode's own words.
    for (uint32_t b = 0xE4; b <= 0xFF; b++) set_block_handler(static_cast<uint8_t>(b), kRdpPassThrough);
    set_block_handler(0xDD, kSetOtherModesMask);
    set_block_handler(kTriangleHeaderWord, kTriangleHeader);
    set_block_handler(0xDF, kEndOfBlock);
    set_block_handler(0xE1, kSaveWord);
    set_block_handler(0xE2, kOtherModesLow);
    set_block_handler(0xE3, kOtherModesHigh);
    set_block_handler(0xEF, kMaskedOtherModes);
    set_block_handler(0xF1, kEmitSavedWord);
    // Primitive-block types 0, 2 and 4; the others flush only.
    for (uint32_t t = 0; t < 8; t++) set_u16(0xEE4 + 2 * t, kBlockTypeFlush2);
    set_u16(0xEE4 + 0, kBlockTypeFlush);
    set_u16(0xEE4 + 4, kBlockTypeTriangle);
    set_u16(0xEE4 + 8, kBlockTypeQuad);
    set_u32(0xEE0, 0x00FFFFF0);  // a link tag's block address
    const uint16_t v31[8] = {0x0000, 0x0001, 0x0002, 0x0004, 0x0100, 0x4000, 0x7F00, 0xFFFF};
    for (uint32_t lane = 0; lane < 8; lane++) set_u16(0x930 + 2 * lane, v31[lane]);
    set_u32(0x8F0, 0xEF000000);  // Set Other Modes, all mode bits clear
    set_u32(0x8F4, 0x00000000);
}

void UcodeImage::set_u16(uint32_t a, uint16_t v) {
    bytes_[a] = static_cast<uint8_t>(v >> 8);
    bytes_[a + 1] = static_cast<uint8_t>(v);
}

void UcodeImage::set_u32(uint32_t a, uint32_t v) {
    set_u16(a, static_cast<uint16_t>(v >> 16));
    set_u16(a + 2, static_cast<uint16_t>(v));
}

void UcodeImage::write(uint8_t* rdram, uint32_t addr) const {
    for (uint32_t i = 0; i < bytes_.size(); i++) recomp::store_u8(rdram, addr + i, bytes_[i]);
}

void write_task(uint8_t* rdram, const TaskLayout& l) {
    const uint32_t words[16] = {1, l.flags, 0, 0, 0x80180000u, 0x1000, kUcodeDataAddr, kUcodeDataSize, 0, 0,
                                l.output, l.output + l.output_size, l.main_list, l.main_list_size,
                                l.transform_list, 0};
    for (uint32_t k = 0; k < 16; k++) recomp::store_u32(rdram, kTaskAddr + 4 * k, words[k]);
}

void write_commands(uint8_t* rdram, uint32_t addr, std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
    for (const auto& [w0, w1] : commands) {
        recomp::store_u32(rdram, addr, w0);
        recomp::store_u32(rdram, addr + 4, w1);
        addr += 8;
    }
}

uint32_t run_graphics_task(uint8_t* rdram, uint32_t task_addr) {
    std::memcpy(recomp::dmem + recomp::kDmemTaskSlot, rdram + recomp::mem_offset(task_addr), 64);
    dmem_set_u32(recomp::kDmemTaskSlot, 0x1001);
    rsp_state = RspState{};
    return zrv_ucode_entry(rdram, recomp::load_u32(rdram, task_addr + 16));
}

FakeRdpBackEnd::FakeRdpBackEnd() {
    take_lists();
    zrv::video::rdp_ready.store(true);
}

FakeRdpBackEnd::~FakeRdpBackEnd() {
    zrv::video::rdp_ready.store(false);
    take_lists();
}

std::vector<std::vector<uint32_t>> FakeRdpBackEnd::take_lists() {
    std::vector<std::vector<uint32_t>> lists;
    zrv::video::RdpWorkItem item;
    while (zrv::video::rdp_work_take(item)) {
        if (item.kind == zrv::video::kWorkCommandList) lists.push_back(item.words);
    }
    return lists;
}

std::vector<std::vector<uint32_t>> split_records(const std::vector<uint32_t>& list) {
    std::vector<std::vector<uint32_t>> records;
    for (size_t i = 0; i < list.size();) {
        const uint32_t n = list[i];
        records.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
                             list.begin() + static_cast<std::ptrdiff_t>(i + 1 + n));
        i += 1 + n;
    }
    return records;
}

EventRecorder::EventRecorder(uint8_t* rdram) : rdram_(rdram) {
    n64os::osCreateMesgQueue(rdram, kEventQueueAddr, kEventQueueAddr + 0x40, 64);
    zrv::shell::remember_event_message(zrv::shell::kEventSp, kEventQueueAddr, kSp);
    zrv::shell::remember_event_message(zrv::shell::kEventSpBreak, kEventQueueAddr, kSpBreak);
    zrv::shell::remember_event_message(zrv::shell::kEventDp, kEventQueueAddr, kDp);
}

EventRecorder::~EventRecorder() {
    take();
    for (uint32_t e : {zrv::shell::kEventSp, zrv::shell::kEventSpBreak, zrv::shell::kEventDp}) {
        zrv::shell::event_queue_table[e].store(0);
    }
}

std::vector<uint32_t> EventRecorder::take() {
    n64os::dequeue_external_messages(rdram_);
    const n64os::MesgQueueRecord q(rdram_, kEventQueueAddr);
    std::vector<uint32_t> messages;
    for (int32_t i = 0; i < q.valid_count(); i++) messages.push_back(q.slot((q.first() + i) % q.msg_count()));
    q.set_valid_count(0);
    q.set_first(0);
    return messages;
}

}  // namespace zrv::test
