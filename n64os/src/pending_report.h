#pragma once
// Stand-ins for functions of subsystems not built yet live in that subsystem's pending.cpp and
// announce themselves once: ZRV_PENDING("[pendente] function_name").
#include <atomic>
#include <cstdio>

#define ZRV_PENDING(line)                                          \
    do {                                                           \
        static std::atomic<bool> zrv_pending_told{false};          \
        if (!zrv_pending_told.exchange(true)) {                    \
            std::printf("%s\n", line);                             \
            std::fflush(stdout);                                   \
        }                                                          \
    } while (0)
