// The audio, controller and rumble front ends over fake host callbacks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/audio_interface.h"
#include "n64os/src/events.h"
#include "n64os/src/controllers.h"
#include "n64os/src/replacements/peripheral_replacements.h"
#include "n64os/src/rumble.h"
#include "n64os/src/stick_octagon.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/n64os/game_threads_fixture.h"
#include "tests/n64os/host_callbacks.h"

using namespace n64os;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u8;

TEST(Stick, FoldedIntoTheOctagon) {
    struct Case {
        float x, y;
        int sx, sy;
    };
    // The expected values fit 82 units per full push with the fraction dropped: 0.3 * 82 = 24.6
    // gives 24 and 0.8 * 82 = 65.6 gives 65. The diagonal ends at 69 on both axes, whether the
    // input is (0.7071, 0.7071) or the corner (1, 1).
    const Case cases[] = {
        {1.0f, 0.0f, 82, 0},      {0.0f, -1.0f, 0, -82}, {0.7071f, 0.7071f, 69, 69},
        {1.0f, 1.0f, 69, 69},     {0.5f, 0.0f, 41, 0},   {0.3f, 0.8f, 24, 65},
        {-1.0f, -1.0f, -69, -69}, {0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const StickPosition p = fold_stick_into_octagon(c.x, c.y);
        EXPECT_EQ(p.x, c.sx) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.sy) << c.x << ", " << c.y;
    }
}

// --- audio ---

namespace {
// The host lambdas capture nothing, so what they are told lands in these variables. They outlive a
// single test, so a test resets the ones it counts on.
std::vector<uint32_t> rates_told;
uint32_t frames_remaining = 0;
int16_t* queued_samples = nullptr;
uint32_t queued_count = 0;
int queue_calls = 0;

zrv::test::HostCallbacks audio_host(bool with_frames) {
    zrv::test::HostCallbacks host;
    host.audio.set_frequency = [](uint32_t rate) { rates_told.push_back(rate); };
    host.audio.queue_samples = [](int16_t* samples, uint32_t count) {
        queued_samples = samples;
        queued_count = count;
        queue_calls++;
    };
    // Left unset otherwise, which makes the length calculation work without knowing what the host
    // still has queued.
    if (with_frames) host.audio.get_frames_remaining = [] { return frames_remaining; };
    return host;
}
}  // namespace

// The length is a buffered amount less one retrace's share of the rate, held at 0. At 48000 the
// share is 48000 / 60 = 800; at 1200 it is 20, so the fallback amount of 100 leaves 80. With the
// callback, 2000 frames of 4 bytes are 8000, which leaves 7200.
TEST(Audio, LengthWithAndWithoutTheFramesCallback) {
    audio_host(false).install();
    init_audio();
    EXPECT_EQ(ai_frequency(), 48000u);
    EXPECT_EQ(ai_get_length(), 0u);  // 100 - 800 would be negative
    ai_set_frequency(1200);          // 20 bytes per retrace
    EXPECT_EQ(ai_get_length(), 80u);

    audio_host(true).install();
    // Puts the rate back to 48000. Left at 1200, the deduction would be 20 and the 2000 frames
    // below would give 7980.
    init_audio();
    frames_remaining = 2000;
    EXPECT_EQ(ai_get_length(), 7200u);  // 8,000 - 800
    frames_remaining = 100;
    // 100 frames are 400 bytes, less than the 800 deducted, so the unsigned result must stop at 0
    // instead of wrapping round.
    EXPECT_EQ(ai_get_length(), 0u);
}

TEST(Audio, FrequencyReachesTheHostAndZeroExtends) {
    zrv::test::GameMemory mem;
    audio_host(false).install();
    // Cleared before init_audio, because init itself tells the host the starting rate and that
    // 48000 is the first entry expected below.
    rates_told.clear();
    init_audio();
    zrv::test::Call call(mem.rdram());
    // A stale value in the return register, which the call must overwrite.
    call.ctx.r2 = 0x1234;
    call.arg(0x80000001u).run(osAiSetFrequency_recomp);
    // The rate has its top bit set to tell the two extensions apart: sign extension would leave
    // 0xFFFFFFFF80000001 in the 64-bit register.
    EXPECT_EQ(call.ctx.r2, 0x80000001ull);
    EXPECT_EQ(ai_frequency(), 0x80000001u);
    EXPECT_EQ(rates_told, (std::vector<uint32_t>{48000, 0x80000001u}));
    // The rate is kept between tests in the same process, so the odd one is replaced by the
    // default.
    init_audio();
}

TEST(Audio, NextBufferHandsWholeSamples) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    audio_host(false).install();
    queue_calls = 0;
    // One byte holds no whole 16-bit sample, so the host must not be called at all.
    ai_set_next_buffer(rdram, 0x80300000u, 1);
    EXPECT_EQ(queue_calls, 0);
    recomp::store_u32(rdram, 0x80300000u, 0x11112222u);
    zrv::test::Call call(rdram);
    call.arg(0x80300000u).arg(9).run(osAiSetNextBuffer_recomp);
    EXPECT_EQ(call.v0(), 0u);
    EXPECT_EQ(queue_calls, 1);
    // 9 bytes are 4 whole samples; the odd byte is dropped. The host gets a pointer straight into
    // game memory, at offset 0x300000 for address 0x80300000, not a copy.
    EXPECT_EQ(queued_count, 4u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(queued_samples), rdram + 0x300000);
}

// --- controllers ---

namespace {
ConnectedDeviceInfo devices[4];
bool port_answers[4];
std::vector<int> rumble_calls;  // port * 2 + on

ConnectedDeviceInfo device_of(int port) { return devices[port]; }

// A silent port returns false and leaves the outputs untouched. An answering one puts its number
// in the low button bits, so port 2 reports 0x8002 and a pad record filled from the wrong port
// would show. Port 0 pushes straight right, the others into a corner, which gives both a plain and
// a folded stick position.
bool input_of(int port, uint16_t* buttons, float* x, float* y) {
    if (!port_answers[port]) return false;
    *buttons = static_cast<uint16_t>(0x8000 | port);
    *x = 1.0f;
    *y = port == 0 ? 0.0f : -1.0f;
    return true;
}

zrv::test::HostCallbacks input_host(bool with_devices) {
    zrv::test::HostCallbacks host;
    if (with_devices) host.input.get_connected_device_info = device_of;
    host.input.get_input = input_of;
    host.input.set_rumble = [](int port, bool on) { rumble_calls.push_back(port * 2 + (on ? 1 : 0)); };
    return host;
}

constexpr uint32_t kStatus = 0x80200000u;
constexpr uint32_t kPads = 0x80200100u;
constexpr uint32_t kPattern = 0x80200200u;

// Tests fill records with 0xEE first, so a field the call left alone can be told from one it set
// to zero.
void fill(uint8_t* rdram, uint32_t addr, uint32_t bytes, uint8_t v) {
    for (uint32_t i = 0; i < bytes; i++) recomp::store_u8(rdram, addr + i, v);
}
}  // namespace

// Port 0 has input ready and the device callback is set, so only the missing osContInit can
// explain why the markers survive.
TEST(Controllers, NothingIsWrittenBeforeInit) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        port_answers[0] = true;
        input_host(true).install();
        fill(rdram, kPads, 24, 0xEE);
        fill(rdram, kStatus, 16, 0xEE);
        cont_get_read_data(rdram, kPads);
        cont_get_query(rdram, kStatus);
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(load_u8(rdram, kStatus + i), 0xEE);
        for (uint32_t i = 0; i < 24; i++) EXPECT_EQ(load_u8(rdram, kPads + i), 0xEE);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(Controllers, InitWithoutDeviceCallbackReportsNoControllers) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    input_host(false).install();
    fill(rdram, kStatus, 16, 0xEE);
    zrv::test::Call call(rdram);
    // Must be replaced by the call's own 0; without it a call that returned nothing could pass
    // unnoticed.
    call.ctx.r2 = 77;
    call.arg(0x80100000u).arg(kPattern).arg(kStatus).run(osContInit_recomp);
    EXPECT_EQ(call.v0(), 0u);
    EXPECT_EQ(load_u8(rdram, kPattern), 0);
    for (uint32_t port = 0; port < 4; port++) {
        EXPECT_EQ(load_u8(rdram, kStatus + port * 4 + OSContStatusLayout::errno_), kContErrNoController);
        EXPECT_EQ(load_u16(rdram, kStatus + port * 4 + OSContStatusLayout::type), 0xEEEE);  // left alone
    }
}

// The four ports cover a rumble pak, no pak, an unrecognised device number and an empty port.
TEST(Controllers, StatusOfEachPortAndTheBitPattern) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    devices[0] = {kDeviceController, kPakRumble};
    devices[1] = {kDeviceController, kPakNone};
    devices[2] = {3, kPakController};
    devices[3] = {kDeviceNone, kPakNone};
    input_host(true).install();
    fill(rdram, kStatus, 16, 0xEE);
    zrv::test::Call(rdram).arg(0).arg(kPattern).arg(kStatus).run(osContInit_recomp);
    // One bit per port, lowest first: ports 0 to 2 are present, and the unrecognised device on
    // port 2 counts too.
    EXPECT_EQ(load_u8(rdram, kPattern), 0b0111);
    struct Expected {
        uint16_t type;
        uint8_t status, err;
    };
    // Status is 1 when a pak is attached and 0 when not. The unrecognised device gets type 0 but
    // no error, while the empty port gets only its error byte, 8, and keeps the markers in type
    // and status.
    const Expected expected[4] = {{5, 1, 0}, {5, 0, 0}, {0, 1, 0}, {0xEEEE, 0xEE, 8}};
    for (uint32_t port = 0; port < 4; port++) {
        const uint32_t rec = kStatus + port * OSContStatusLayout::size;
        EXPECT_EQ(load_u16(rdram, rec + OSContStatusLayout::type), expected[port].type) << port;
        EXPECT_EQ(load_u8(rdram, rec + OSContStatusLayout::status), expected[port].status) << port;
        EXPECT_EQ(load_u8(rdram, rec + OSContStatusLayout::errno_), expected[port].err) << port;
    }
    // A later query sees the host's current answer.
    devices[3] = {kDeviceController, kPakNone};
    zrv::test::Call(rdram).arg(kStatus).run(osContGetQuery_recomp);
    // Offset 12 is the record of port 3, at 4 bytes a port. Its error goes from 8 to 0 without a
    // second osContInit.
    EXPECT_EQ(load_u8(rdram, kStatus + 12 + OSContStatusLayout::errno_), 0);
    EXPECT_EQ(load_u16(rdram, kStatus + 12 + OSContStatusLayout::type), 5);
}

TEST(Controllers, ReadDataFillsAnsweringPortsOnly) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    input_host(true).install();
    // Reads write nothing until init has run, so this has to come before the read under test.
    zrv::test::Call(rdram).arg(0).arg(kPattern).arg(kStatus).run(osContInit_recomp);
    port_answers[0] = true;
    port_answers[1] = false;
    port_answers[2] = true;
    port_answers[3] = false;
    fill(rdram, kPads, 24, 0xEE);
    zrv::test::Call(rdram).arg(kPads).run(osContGetReadData_recomp);
    using L = OSContPadLayout;
    EXPECT_EQ(load_u16(rdram, kPads + L::button), 0x8000);
    EXPECT_EQ(load_s8(rdram, kPads + L::stick_x), 82);
    EXPECT_EQ(load_s8(rdram, kPads + L::stick_y), 0);
    EXPECT_EQ(load_u8(rdram, kPads + L::errno_), 0);
    const uint32_t pad2 = kPads + 2 * L::size;
    EXPECT_EQ(load_u16(rdram, pad2 + L::button), 0x8002);
    EXPECT_EQ(load_s8(rdram, pad2 + L::stick_x), 69);
    EXPECT_EQ(load_s8(rdram, pad2 + L::stick_y), -69);
    // A port that gives no input keeps its whole 6-byte record, the error byte included, so a game
    // sees there whatever was in memory before.
    for (uint32_t port : {1u, 3u}) {
        for (uint32_t i = 0; i < L::size; i++) EXPECT_EQ(load_u8(rdram, kPads + port * L::size + i), 0xEE);
    }
}

// --- rumble ---

TEST(Rumble, InitErrorCodes) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    const uint32_t pfs = 0x80200300u;
    struct Case {
        bool callback;
        ConnectedDeviceInfo info;
        int32_t expected;
    };
    // The device is judged before the pak: a missing callback or anything but a controller gives
    // kPfsErrContRoller, even with a rumble pak listed. For a controller the pak then decides
    // between no pack, wrong device and success, and the unknown pak 7 counts as a wrong device.
    const Case cases[] = {
        {false, {kDeviceController, kPakRumble}, kPfsErrContRoller},
        {true, {kDeviceNone, kPakNone}, kPfsErrContRoller},
        {true, {3, kPakRumble}, kPfsErrContRoller},
        {true, {kDeviceController, kPakNone}, kPfsErrNoPack},
        {true, {kDeviceController, kPakController}, kPfsErrDevice},
        {true, {kDeviceController, 7}, kPfsErrDevice},
        {true, {kDeviceController, kPakRumble}, kPfsOk},
    };
    for (const Case& c : cases) {
        input_host(c.callback).install();
        devices[2] = c.info;
        // Refilled for each case, so values written by the previous one cannot satisfy the checks.
        fill(rdram, pfs, 0x68, 0xEE);
        zrv::test::Call call(rdram);
        call.arg(0x80100000u).arg(pfs).arg(2).run(osMotorInit_recomp);
        EXPECT_EQ(static_cast<int32_t>(call.ctx.r2), c.expected) << c.info.device << "/" << c.info.pak;
        EXPECT_EQ(recomp::load_u32(rdram, pfs + OSPfsLayout::queue), 0x80100000u);
        EXPECT_EQ(recomp::load_s32(rdram, pfs + OSPfsLayout::channel), 2);
        EXPECT_EQ(load_u8(rdram, pfs + OSPfsLayout::activebank), 0xFF);
        // Queue, channel and active bank are written even when init fails; of the fields checked
        // here, only the status differs, 8 on success and 0 otherwise.
        EXPECT_EQ(recomp::load_s32(rdram, pfs + OSPfsLayout::status), c.expected == kPfsOk ? 8 : 0);
    }
}

TEST(Rumble, StartAndStopNeedAnInitialisedRecord) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    const uint32_t pfs = 0x80200300u;
    input_host(true).install();
    rumble_calls.clear();
    devices[1] = {kDeviceController, kPakNone};
    // This init fails for want of a pak, so the start that follows must be refused before it
    // reaches the host callback.
    zrv::test::Call(rdram).arg(0).arg(pfs).arg(1).run(osMotorInit_recomp);
    zrv::test::Call start(rdram);
    start.arg(pfs).run(osMotorStart_recomp);
    EXPECT_EQ(static_cast<int32_t>(start.ctx.r2), kPfsErrInvalid);
    EXPECT_TRUE(rumble_calls.empty());

    devices[1] = {kDeviceController, kPakRumble};
    // The same record becomes usable once init succeeds on it.
    zrv::test::Call(rdram).arg(0).arg(pfs).arg(1).run(osMotorInit_recomp);
    zrv::test::Call on(rdram), off(rdram);
    on.arg(pfs).run(osMotorStart_recomp);
    off.arg(pfs).run(osMotorStop_recomp);
    EXPECT_EQ(on.v0(), 0u);
    EXPECT_EQ(off.v0(), 0u);
    // Start and stop receive only the record, so the port must come from what init stored there.
    // Port 1 gives 3 for on and 2 for off.
    EXPECT_EQ(rumble_calls, (std::vector<int>{1 * 2 + 1, 1 * 2 + 0}));
}

// --- the SI message, with game threads ---

namespace {
int polls = 0;

// Without an idle thread to fall back on, the receive must find the SI message by draining first.
void read_controllers_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    zrv::test::GameCalls game(rdram, ctx);
    game.create_queue(0, 1);
    // The queue must exist before the event is bound to it. The message 0x55 shows up in the trace
    // as decimal 85.
    set_event_message(kEventSi, zrv::test::queue_record(0), 0x55);
    // This call's stack starts 0x200 below the thread's sp, apart from the 0x100 offset that
    // GameCalls uses.
    zrv::test::Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x200u).arg(zrv::test::queue_record(0)).run(osContStartReadData_recomp);
    const uint32_t m = game.recv_blocking(0);
    zrv::test::note("poll " + std::to_string(polls) + " msg " + std::to_string(m));
    zrv::test::finish_scenario();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // no other thread to hand over to
}
}  // namespace

// The trace shows both halves of the exchange: the host was polled exactly once by the time the
// receive returned, and the message was the one bound to the SI event.
TEST(Controllers, StartReadDataThenReceiveReturnsAtOnce) {
    auto r = zrv::test::run_in_child([] {
        uint8_t* rdram = zrv::test::start_scenario({read_controllers_entry});
        zrv::test::HostCallbacks host;
        host.input.poll_input = [] { polls++; };
        host.install();
        zrv::test::start_first_thread(rdram, 10, /*with_idle=*/false);
        EXPECT_TRUE(zrv::test::wait_for_finish());
        EXPECT_EQ(zrv::test::trace(), (std::vector<std::string>{"poll 1 msg 85"}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
