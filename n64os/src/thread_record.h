#pragma once
// The console's thread record (OSThread) in game memory. The game reserves the console's 432-byte
// record; the runtime reads and writes only the fields below, at the console's offsets, so translated
// game code and the runtime see the same record.
#include <cstdint>

#include "common/game_memory.h"

namespace n64os {

struct UltraThreadContext;

namespace os_thread {
constexpr uint32_t kNext = 0x00;      // u32: next record in the list this thread is in; 0 ends it
constexpr uint32_t kPriority = 0x04;  // s32: larger runs first
constexpr uint32_t kQueue = 0x08;     // u32: list identifier (below); 0 for none
constexpr uint32_t kState = 0x10;     // u16: 0 after creation, 1 once started or made ready; never cleared
constexpr uint32_t kId = 0x14;        // s32: console thread id (names the host thread)
constexpr uint32_t kContext = 0x20;   // 8 bytes: host pointer to the UltraThreadContext; 0 once ended
constexpr uint32_t kSp = 0x28;        // u32: stack top given at creation minus 16
constexpr uint32_t kRecordSize = 432;
}  // namespace os_thread

// List identifier of the running queue (its head is a runtime variable, not a word in game memory).
// Any other identifier is the game address of a list-head word.
constexpr uint32_t kRunningQueue = 0xFFFFFFFFu;

// Typed view of one thread record at game address `addr`.
class ThreadRecord {
public:
    ThreadRecord(uint8_t* rdram, uint32_t addr) : rdram_(rdram), addr_(addr) {}
    uint32_t addr() const { return addr_; }

    uint32_t next() const { return recomp::load_u32(rdram_, addr_ + os_thread::kNext); }
    void set_next(uint32_t v) const { recomp::store_u32(rdram_, addr_ + os_thread::kNext, v); }
    int32_t priority() const { return recomp::load_s32(rdram_, addr_ + os_thread::kPriority); }
    void set_priority(int32_t v) const { recomp::store_s32(rdram_, addr_ + os_thread::kPriority, v); }
    uint32_t queue() const { return recomp::load_u32(rdram_, addr_ + os_thread::kQueue); }
    void set_queue(uint32_t v) const { recomp::store_u32(rdram_, addr_ + os_thread::kQueue, v); }
    uint16_t state() const { return recomp::load_u16(rdram_, addr_ + os_thread::kState); }
    void set_state(uint16_t v) const { recomp::store_u16(rdram_, addr_ + os_thread::kState, v); }
    int32_t id() const { return recomp::load_s32(rdram_, addr_ + os_thread::kId); }
    void set_id(int32_t v) const { recomp::store_s32(rdram_, addr_ + os_thread::kId, v); }
    UltraThreadContext* context() const {
        return static_cast<UltraThreadContext*>(recomp::load_host_pointer(rdram_, addr_ + os_thread::kContext));
    }
    void set_context(UltraThreadContext* c) const { recomp::store_host_pointer(rdram_, addr_ + os_thread::kContext, c); }
    uint32_t sp() const { return recomp::load_u32(rdram_, addr_ + os_thread::kSp); }
    void set_sp(uint32_t v) const { recomp::store_u32(rdram_, addr_ + os_thread::kSp, v); }

private:
    uint8_t* rdram_;
    uint32_t addr_;
};

}  // namespace n64os
