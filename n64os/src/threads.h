#pragma once
// Game threads on host threads. Every console thread the game creates gets a host thread of its own,
// but exactly one of them runs game code at a time: the one the console's priority rules pick. Control
// passes explicitly: the running thread changes the lists, releases the `running` semaphore of the
// thread that is to run, then blocks on its own. The running queue's head is a runtime variable; the
// thread records and their links live in game memory (thread_record.h), and only the running game
// thread touches them, so they need no lock.
//
// All operations take the game-memory base first; threads are game addresses of thread records.
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "n64os/src/concurrent_queue.h"
#include "n64os/src/thread_record.h"

namespace n64os {

// Host companion of one game thread; created by osCreateThread, freed by the thread cleaner.
struct UltraThreadContext {
    std::thread host_thread;
    moodycamel::LightweightSemaphore running;      // released to let the thread run game code
    moodycamel::LightweightSemaphore initialized;  // released once by the new host thread when ready
};

// Thrown on a game thread's host thread to unwind it when the thread is destroyed (or finds itself
// destroyed). Game functions must let it pass: no noexcept on them.
class thread_terminated : public std::exception {};

// The host's thread-naming hook: fills `name` for the game thread whose record is at `thread`. Runs
// on the new game thread's own host thread before it runs game code, so it may also adjust that thread.
using GameThreadNameCallback = void (*)(std::string& name, uint8_t* rdram, uint32_t thread);
struct ThreadsCallbacks {
    GameThreadNameCallback get_game_thread_name = nullptr;
};
// Stored once by the runtime start, before any game thread exists.
void set_threads_callbacks(const ThreadsCallbacks& callbacks);

// --- threads.cpp: the console's thread calls ---
void osCreateThread(uint8_t* rdram, uint32_t t, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp, int32_t priority);
void osStartThread(uint8_t* rdram, uint32_t t);
void osStopThread(uint8_t* rdram, uint32_t t);     // 0 or the caller: hand over until started again
void osDestroyThread(uint8_t* rdram, uint32_t t);  // 0: the caller
void osSetThreadPri(uint8_t* rdram, uint32_t t, int32_t priority);  // 0: the caller
int32_t osGetThreadPri(uint8_t* rdram, uint32_t t);                 // 0: the caller

// --- threads.cpp: scheduling ---
// Hands control to the head of the running queue and blocks until resumed.
void run_next_thread_and_wait(uint8_t* rdram);
// Hands control to `t` (not taken from any list here) and blocks until resumed.
void resume_thread_and_wait(uint8_t* rdram, uint32_t t);
// Blocks until `context` may run; throws thread_terminated when the caller's record no longer names it.
void wait_for_resumed(uint8_t* rdram, UltraThreadContext* context);
// Inserts `t` into the running queue and marks it started.
void schedule_running_thread(uint8_t* rdram, uint32_t t);
// Pre-emption: switches to the head of the running queue when its priority is strictly greater.
void check_running_queue(uint8_t* rdram);
// The same two for a caller that has already read its own record (`self`; 0 on a host thread).
// A thread-local read is a library call on some hosts, so hot paths read it once per operation.
void run_next_thread_and_wait(uint8_t* rdram, uint32_t self);
void check_running_queue(uint8_t* rdram, uint32_t self);
// The rest of the idle thread's life: delivers external messages and yields to anything ready. Also the
// runtime's endless-wait routine for code that stops for good.
[[noreturn]] void idle_loop(uint8_t* rdram);

// --- thread_lists.cpp: lists ordered by descending priority, intrusive in the records ---
void thread_queue_insert(uint8_t* rdram, uint32_t list, uint32_t t);  // ahead of its equals
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t list);             // never on an empty list
bool thread_queue_remove(uint8_t* rdram, uint32_t list, uint32_t t);  // false when absent or list is 0
bool thread_queue_empty(uint8_t* rdram, uint32_t list);
uint32_t thread_queue_peek(uint8_t* rdram, uint32_t list);

// --- threads.cpp: per host thread ---
uint32_t get_current_thread();  // the record this host thread runs; 0 on other host threads
bool is_game_thread();          // game threads and the thread that ran preinit: sends go direct
void set_main_thread();         // marks the calling host thread as game-side (preinit)

// --- native_thread.cpp: host thread names and priorities ---
void set_native_thread_name(const std::string& name);
// Index: 0 below normal, 1 normal, 2 above normal, 3 highest, 4 time critical. Above 4 throws
// std::runtime_error "Invalid thread priority!"; with ZRV_NO_PRIO set nothing changes.
void set_native_thread_priority(int index);
std::string get_game_thread_name(uint8_t* rdram, uint32_t t);

// --- thread_cleaner.cpp: joins and frees the host side of ended game threads ---
void start_thread_cleaner();
// Joins the cleaner, which ends at the run's end (wake_thread_cleaner_for_run_end).
void join_thread_cleaner();
void thread_cleaner_func();
// Hands an ended thread's context to the cleaner.
void queue_for_cleaning(UltraThreadContext* context);
// The run's end for the cleaner: it ends once the contexts handed over before are freed.
void wake_thread_cleaner_for_run_end();
// How many times the cleaner has woken: once per context handed over and once per run-end wake-up.
uint64_t thread_cleaner_wakeups();

}  // namespace n64os
