/*
 * Holds the one table of functions through which the pad code reaches keys, game memory and time.
 */
#include "input/pads/input_host.h"

#include <chrono>

#include "shell/game_memory_base.h"
#include "video/window_keys.h"

namespace zrv::input {

namespace {

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr InputHost kRealHost{zrv::video::key_down, zrv::shell::rdram_base, steady_now_ns};
// Constant-initialised, so input_now_ns() already works inside other files' static initialisers.
InputHost current = kRealHost;

}  // namespace

const InputHost& input_host() { return current; }

void set_input_host(const InputHost& host) {
    // Null restores the real function, not the previous replacement.
    current.key_down = host.key_down ? host.key_down : kRealHost.key_down;
    current.rdram_base = host.rdram_base ? host.rdram_base : kRealHost.rdram_base;
    current.now_ns = host.now_ns ? host.now_ns : kRealHost.now_ns;
}

}  // namespace zrv::input
