#include "shell/demo_record_hooks.h"

#include <unordered_map>

#include "shell/settings.h"

namespace zrv::shell {

namespace {

// The outcome of one demo record's last recording call.
struct DemoMemo {
    uint8_t pending = 0;  // the next call is the skipped one of the pair
    int32_t result = 1;   // v0 of the last call that ran the body
};

// Entries are made on first use and kept for the whole process, so the alternation carries on
// across races and demos. Only game threads, one at a time, reach it.
std::unordered_map<uint32_t, DemoMemo>& demo_memo() {
    static std::unordered_map<uint32_t, DemoMemo> memo(8);
    return memo;
}

uint32_t demo_memo_last = 0;

uint32_t memo_key(uint32_t record) { return record * 2u; }

}  // namespace

bool demo_record_memo_enter(uint8_t*, recomp::CpuContext* ctx) {
    if (!fps60_active) return false;
    const auto record = static_cast<uint32_t>(ctx->r4);
    DemoMemo& memo = demo_memo()[memo_key(record)];
    if (memo.pending) {
        memo.pending = 0;
        ctx->r2 = recomp::sign_extend(static_cast<uint32_t>(memo.result));
        return true;
    }
    memo.pending = 1;
    demo_memo_last = record;
    return false;
}

void demo_record_memo_leave(uint8_t*, recomp::CpuContext* ctx) {
    if (!fps60_active || demo_memo_last == 0) return;
    demo_memo()[memo_key(demo_memo_last)].result = static_cast<int32_t>(ctx->r2);
}

}  // namespace zrv::shell
