#pragma once
// Game memory with a one-line way to call a game function in the console's calling convention.
#include <initializer_list>

#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

struct KernelMemory {
    GameMemory mem;
    uint8_t* rdram() { return mem.rdram(); }
    // Runs fn with word arguments; v0.
    uint32_t call(recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
        Call c(mem.rdram());
        for (uint32_t a : args) c.arg(a);
        return c.run(fn).v0();
    }
};

}  // namespace zrv::test
