// Names and host priorities of the runtime's threads, and the name of each game thread's host thread.
#include <stdexcept>
#include <string>

#include "n64os/src/host/host_os.h"
#include "n64os/src/threads.h"

namespace n64os {

namespace {

ThreadsCallbacks threads_callbacks;

// The description is the name's bytes widened one by one (no decoding); the host layer takes UTF-8,
// so each byte goes in as the code point of the same value.
std::string widen_bytes_as_utf8(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void set_threads_callbacks(const ThreadsCallbacks& callbacks) { threads_callbacks = callbacks; }

void set_native_thread_name(const std::string& name) { host::set_current_thread_name(widen_bytes_as_utf8(name)); }

void set_native_thread_priority(int index) {
    static constexpr host::ThreadPriority levels[] = {
        host::ThreadPriority::BelowNormal, host::ThreadPriority::Normal, host::ThreadPriority::AboveNormal,
        host::ThreadPriority::Highest, host::ThreadPriority::TimeCritical,
    };
    if (index < 0 || index > 4) throw std::runtime_error("Invalid thread priority!");
    if (host::has_env("ZRV_NO_PRIO")) return;
    host::set_current_thread_priority(levels[index]);
}

std::string get_game_thread_name(uint8_t* rdram, uint32_t t) {
    std::string name;
    if (threads_callbacks.get_game_thread_name != nullptr) {
        threads_callbacks.get_game_thread_name(name, rdram, t);
    } else {
        name = "Game Thread " + std::to_string(ThreadRecord(rdram, t).id());
    }
    return name;
}

}  // namespace n64os
