#pragma once
// The console's message queues: fixed-size rings of 32-bit messages in game memory, with lists of the
// threads blocked on receiving from an empty queue or sending to a full one. Only the running game
// thread touches a queue record. Host threads reach queues only through the external queue
// (external_messages.h); send_message and jam_message on such a thread go there by themselves.
#include <cstdint>

#include "common/game_memory.h"

namespace n64os {

// OSMesgQueue, 24 bytes in game memory; every field 32-bit.
namespace os_mesg_queue {
constexpr uint32_t kMtQueue = 0x00;     // head of the list of threads blocked on receive
constexpr uint32_t kFullQueue = 0x04;   // head of the list of threads blocked on send
constexpr uint32_t kValidCount = 0x08;  // messages held
constexpr uint32_t kFirst = 0x0C;       // index of the oldest message
constexpr uint32_t kMsgCount = 0x10;    // capacity
constexpr uint32_t kMsg = 0x14;         // game address of the message array
constexpr uint32_t kRecordSize = 0x18;
}  // namespace os_mesg_queue

// Typed view of one queue record at game address `addr`.
class MesgQueueRecord {
public:
    MesgQueueRecord(uint8_t* rdram, uint32_t addr) : rdram_(rdram), addr_(addr) {}
    uint32_t addr() const { return addr_; }
    // The list identifiers (game addresses of the two head words) for the thread-list operations.
    uint32_t receivers() const { return addr_ + os_mesg_queue::kMtQueue; }
    uint32_t senders() const { return addr_ + os_mesg_queue::kFullQueue; }

    int32_t valid_count() const { return recomp::load_s32(rdram_, addr_ + os_mesg_queue::kValidCount); }
    void set_valid_count(int32_t v) const { recomp::store_s32(rdram_, addr_ + os_mesg_queue::kValidCount, v); }
    int32_t first() const { return recomp::load_s32(rdram_, addr_ + os_mesg_queue::kFirst); }
    void set_first(int32_t v) const { recomp::store_s32(rdram_, addr_ + os_mesg_queue::kFirst, v); }
    int32_t msg_count() const { return recomp::load_s32(rdram_, addr_ + os_mesg_queue::kMsgCount); }
    void set_msg_count(int32_t v) const { recomp::store_s32(rdram_, addr_ + os_mesg_queue::kMsgCount, v); }
    uint32_t msg() const { return recomp::load_u32(rdram_, addr_ + os_mesg_queue::kMsg); }
    void set_msg(uint32_t v) const { recomp::store_u32(rdram_, addr_ + os_mesg_queue::kMsg, v); }
    bool full() const { return valid_count() >= msg_count(); }

    uint32_t slot(int32_t index) const { return recomp::load_u32(rdram_, msg() + 4u * static_cast<uint32_t>(index)); }
    void set_slot(int32_t index, uint32_t v) const { recomp::store_u32(rdram_, msg() + 4u * static_cast<uint32_t>(index), v); }

private:
    uint8_t* rdram_;
    uint32_t addr_;
};

// Message-wait flag: 1 blocks, any other value does not.
constexpr int32_t OS_MESG_BLOCK = 1;

void osCreateMesgQueue(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t count);

// 0 when placed (or handed to the external queue), -1 when full and not blocking.
int32_t send_message(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag);
int32_t jam_message(uint8_t* rdram, uint32_t mq, uint32_t msg, int32_t flag);
// 0 when taken, -1 when empty and not blocking. `out` is the word that receives it, or 0 to discard.
// Game threads only.
int32_t recv_message(uint8_t* rdram, uint32_t mq, uint32_t out, int32_t flag);

// The queue operations proper (the calling game thread blocks in them when asked to).
bool queue_put_message(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam, bool block);
bool queue_take_message(uint8_t* rdram, uint32_t mq, uint32_t out, bool block);

// Stores a message in a queue with room (in front with `jam`) and readies its first blocked receiver.
// Never blocks and never switches threads.
void place_message(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam);

}  // namespace n64os
