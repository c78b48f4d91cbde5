/*
 * Places a synthetic microcode image, a task record and command lists in game memory, runs the
 * microcode on them, and collects what it sends out. A test writes the image, record and lists
 * first; run_graphics_task then copies the record into DMEM and enters the microcode. RDP work and
 * event messages arrive through queues shared by the whole program. The two helper classes must
 * therefore exist before the run, and they clear up after themselves when destroyed.
 */
#include "tests/rsp/ucode_fixture.h"

#include <cstring>

#include "common/game_memory.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"
#include "runtime/src/rsp.h"
#include "shell/os_overrides.h"

namespace zrv::test {

using namespace zrv::rsp;

UcodeImage::UcodeImage() : bytes_(synthetic_ucode_data()) {}

// Big-endian, as on the cartridge. Both a and a + 1 must lie inside the image; nothing checks
// them.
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
    // Word 4 is the address run_graphics_task hands to the microcode entry. Word 11 is the end of
    // the output buffer, not its size: 0x80138000 by default.
    const uint32_t words[16] = {1, l.flags, 0, 0, 0x80180000u, 0x1000, kUcodeDataAddr, kUcodeDataSize, 0, 0,
                                l.output, l.output + l.output_size, l.main_list, l.main_list_size,
                                l.transform_list, 0};
    for (uint32_t k = 0; k < 16; k++) recomp::store_u32(rdram, kTaskAddr + 4 * k, words[k]);
}

// No end command is added, so a list must bring its own kEndA or kEndB.
void write_commands(uint8_t* rdram, uint32_t addr, std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
    for (const auto& [w0, w1] : commands) {
        recomp::store_u32(rdram, addr, w0);
        recomp::store_u32(rdram, addr + 4, w1);
        addr += 8;
    }
}

uint32_t run_graphics_task(uint8_t* rdram, uint32_t task_addr) {
    std::memcpy(recomp::dmem + recomp::kDmemTaskSlot, rdram + recomp::mem_offset(task_addr), 64);
    // Only the DMEM copy gets this type; the record in game memory keeps its 1.
    dmem_set_u32(recomp::kDmemTaskSlot, 0x1001);
    rsp_state = RspState{};
    return zrv_ucode_entry(rdram, recomp::load_u32(rdram, task_addr + 16));
}

FakeRdpBackEnd::FakeRdpBackEnd() {
    take_lists();
    zrv::video::rdp_ready.store(true);
}

FakeRdpBackEnd::~FakeRdpBackEnd() {
    // Ready is withdrawn before the last drain, so that the queue stays empty afterwards.
    zrv::video::rdp_ready.store(false);
    take_lists();
}

std::vector<std::vector<uint32_t>> FakeRdpBackEnd::take_lists() {
    std::vector<std::vector<uint32_t>> lists;
    zrv::video::RdpWorkItem item;
    while (zrv::video::rdp_work_take(item)) {
        // Work items of other kinds are taken off the queue too, and dropped.
        if (item.kind == zrv::video::kWorkCommandList) lists.push_back(item.words);
    }
    return lists;
}

std::vector<std::vector<uint32_t>> split_records(const std::vector<uint32_t>& list) {
    std::vector<std::vector<uint32_t>> records;
    for (size_t i = 0; i < list.size();) {
        // Each record is preceded by its word count: {2, a, b, 1, c} becomes {a, b} and {c}.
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
    // Pending messages are consumed while the queue is still registered, so they cannot turn up in
    // a later test.
    take();
    for (uint32_t e : {zrv::shell::kEventSp, zrv::shell::kEventSpBreak, zrv::shell::kEventDp}) {
        zrv::shell::event_queue_table[e].store(0);
    }
}

std::vector<uint32_t> EventRecorder::take() {
    n64os::dequeue_external_messages(rdram_);
    const n64os::MesgQueueRecord q(rdram_, kEventQueueAddr);
    std::vector<uint32_t> messages;
    // The queue is a ring: with 64 slots, first 62 and three messages, slots 62, 63 and 0 are
    // read.
    for (int32_t i = 0; i < q.valid_count(); i++) messages.push_back(q.slot((q.first() + i) % q.msg_count()));
    q.set_valid_count(0);
    q.set_first(0);
    return messages;
}

}  // namespace zrv::test
