#include "video/window_keys.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "video/window.h"

namespace zrv::video {

namespace {

// The window thread writes, the input code reads from its own thread: each byte on its own.
std::array<std::atomic<uint8_t>, 256> key_states{};
std::atomic<uint8_t> quit_requested{0};

}  // namespace

bool key_down(int virtual_key) {
    if (virtual_key < 0 || virtual_key > 255) return false;
    return key_states[static_cast<size_t>(virtual_key)].load() != 0;
}

void set_key_state(unsigned virtual_key, bool down) {
    if (virtual_key > 255) return;
    key_states[virtual_key].exchange(down ? 1 : 0);
}

void release_all_keys() {
    for (auto& k : key_states) k.exchange(0);
}

void request_window_quit() { quit_requested.store(1); }

bool window_quit_requested() { return quit_requested.load() != 0; }

}  // namespace zrv::video
