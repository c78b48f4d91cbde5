// Names and host priorities of game threads' host threads.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "n64os/src/threads.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {
namespace {

// Replaces the name through the reference, using the id read from the thread's record in game
// memory.
void name_from_host(std::string& name, uint8_t* rdram, uint32_t thread) {
    name = "zrv thread " + std::to_string(n64os::ThreadRecord(rdram, thread).id());
}

TEST(ThreadNames, HostHookOrDefault) {
    GameMemory mem;
    const uint32_t t = 0x80200000u;
    n64os::ThreadRecord(mem.rdram(), t).set_id(7);
    EXPECT_EQ(n64os::get_game_thread_name(mem.rdram(), t), "Game Thread 7");
    n64os::set_threads_callbacks({name_from_host});
    EXPECT_EQ(n64os::get_game_thread_name(mem.rdram(), t), "zrv thread 7");
    // Takes the hook away again, so later tests in this process get the default names.
    n64os::set_threads_callbacks({});
}

TEST(ThreadNames, PriorityIndexAboveFourIsRefused) {
    try {
        n64os::set_native_thread_priority(5);
        // Reached only if index 5 was accepted. The explicit try block lets the test check the
        // message as well as the exception type.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid thread priority!");
    }
    EXPECT_NO_THROW(n64os::set_native_thread_priority(1));
}

}  // namespace
}  // namespace zrv::test
