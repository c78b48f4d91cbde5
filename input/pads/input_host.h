#pragma once
// What the pad code takes from its host: the game window's keys, game memory and a monotonic clock.
// Normally the real window, the shell's game-memory base and the steady clock; tests put fakes in.
#include <cstdint>

namespace zrv::input {

struct InputHost {
    bool (*key_down)(int virtual_key);
    uint8_t* (*rdram_base)();
    int64_t (*now_ns)();
};

// The host in use (the real one unless replaced).
const InputHost& input_host();
// Replaces the host; fields left null keep the real function.
void set_input_host(const InputHost& host);

inline bool input_key_down(int virtual_key) { return input_host().key_down(virtual_key); }
inline int64_t input_now_ns() { return input_host().now_ns(); }

}  // namespace zrv::input
