#include "game/kernel/fault_report.h"

#include <mutex>
#include <set>
#include <string>

#include "game/module_lists.h"
#include "runtime/src/game_string.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace {

constexpr uint32_t kFaultLineFormat = 0x8009CF60;     // game text: thread id, message
constexpr uint32_t kNoFaultMessageText = 0x8009CF7C;  // game text used before any fatal_error
constexpr uint32_t kThreadIdOffset = 0x14;            // thread record: id

// The game records a fatal message and goes on, and its fault report never fires here, so each
// distinct message is also printed once through the debug print, at most this many a run.
constexpr size_t kMaxFatalLines = 20;
constexpr size_t kMaxMessageBytes = 1024;

std::mutex fatal_lines_mutex;
std::set<std::string> fatal_lines_printed;

std::string read_message(const uint8_t* rdram, uint32_t addr) {
    return recomp::load_game_string(rdram, addr, kMaxMessageBytes);
}

bool first_report(const std::string& text) {
    std::lock_guard lock(fatal_lines_mutex);
    if (fatal_lines_printed.size() >= kMaxFatalLines) return false;
    return fatal_lines_printed.insert(text).second;
}

// debug_print("%s", message), with the format text in a frame on the game stack.
void print_message(uint8_t* rdram, CpuContext* ctx, uint32_t message) {
    const uint32_t outgoing = outgoing_area_size(2);
    GameStackFrame frame(ctx, outgoing + 8);
    const uint32_t format = frame.at(outgoing);
    const uint8_t text[3] = {'%', 's', 0};
    recomp::copy_to_game(rdram, format, text, sizeof text);
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, message);
    shell::debug_print(rdram, ctx);
}

}  // namespace

void report_fault(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t thread = arg_word(rdram, ctx, 0);
    if (thread == 0) return;
    const uint32_t message = recomp::load_u32(rdram, kFaultMessage);
    set_arg(rdram, ctx, 0, kFaultLineFormat);
    set_arg(rdram, ctx, 1, recomp::load_u32(rdram, thread + kThreadIdOffset));
    set_arg(rdram, ctx, 2, message != 0 ? message : kNoFaultMessageText);
    shell::debug_print(rdram, ctx);
}

void fatal_error(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t message = arg_word(rdram, ctx, 0);
    recomp::store_u32(rdram, kFaultMessage, message);
    set_arg(rdram, ctx, 0, 0);
    report_fault(rdram, ctx);
    if (message != 0 && first_report(read_message(rdram, message))) print_message(rdram, ctx, message);
}

namespace {
const GameFunction kFaultReportFunctions[] = {
    {0x8003C81C, report_fault},
    {0x8003C8A8, fatal_error},
};
}  // namespace

FunctionList fault_report_functions() { return kFaultReportFunctions; }

}  // namespace zrv::game
