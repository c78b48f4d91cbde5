#pragma once
// Stand-ins for functions of subsystems not built yet live in that subsystem's pending.cpp and
// announce themselves once with "[pendente] <name>".
#include <atomic>
#include <cstdio>

#define ZRV_PENDING(name)                                          \
    do {                                                           \
        static std::atomic<bool> zrv_pending_told{false};          \
        if (!zrv_pending_told.exchange(true)) {                    \
            std::printf("[pendente] %s\n", name);                  \
            std::fflush(stdout);                                   \
        }                                                          \
    } while (0)
