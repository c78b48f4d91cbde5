// The pak save manager's requests to the controller thread: one request record, posted on a one-slot
// queue and answered on another, polled once per frame until the reply is there. The all-ports passes
// walk survey_port over the four ports; the single-port requests work on selected_port.
#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/pak_manager.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;
namespace pm = pak_manager;
namespace pw = pak_words;
namespace rq = pak_request;

namespace {

constexpr uint32_t Q = pw::kRequest;

enum Kind : int32_t { kInitPak = 0, kFindFile = 1, kFreeBlocks = 2, kNumFiles = 3, kFileState = 4, kAllocate = 5, kReadWrite = 6, kMotorInit = 8 };
enum Result : int32_t { kOk = 0, kNoPack = 1, kInvalid = 5, kBadData = 6, kIdFatal = 10 };

constexpr uint32_t kCareerPages = 11;
constexpr uint32_t kReplayPages = 112;  // the file's 28,672 bytes
constexpr uint32_t kPageShift = 8;
constexpr uint32_t kSlotsBytes = 192;
constexpr uint32_t kSetupBytes = 160;
constexpr uint32_t kFileStateNameBytes = 16;
constexpr uint32_t kFileStateExt = 0x0A;   // within the console's file-state record
constexpr uint32_t kFileStateName = 0x0E;
constexpr uint32_t kLineChars = 20;

int32_t manager_word(const uint8_t* rdram, uint32_t pmgr, uint32_t field) { return word(rdram, pmgr + field); }
void set_byte_field(uint8_t* rdram, uint32_t pmgr, uint32_t field, uint8_t v) { store_u8(rdram, pmgr + field, v); }
int32_t port_field(const uint8_t* rdram, uint32_t pmgr, uint32_t field, int32_t port) { return word(rdram, pm::port_word(pmgr, field, port)); }
void set_port_field(uint8_t* rdram, uint32_t pmgr, uint32_t field, int32_t port, int32_t v) { put_word(rdram, pm::port_word(pmgr, field, port), v); }
void set_busy(uint8_t* rdram, int32_t v) { put_word(rdram, pw::kBusy, v); }
void end_request(uint8_t* rdram, uint32_t pmgr) {
    set_byte_field(rdram, pmgr, pm::kRequestPending, 0);
    set_busy(rdram, 0);
}
int32_t result(const uint8_t* rdram) { return word(rdram, Q + rq::kResult); }

void pak_debug(const char* format, int32_t a, int32_t b = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b);
    shell::debug_print_line(shell::debug_clock_seconds(), line);
}

void name_the_file(uint8_t* rdram, bool career) {
    store_u32(rdram, Q + rq::kGameCode, pw::kGameCode);
    store_u16(rdram, Q + rq::kCompanyCode, pw::kCompanyCode);
    store_u32(rdram, Q + rq::kGameName, career ? pw::kCareerFileName : pw::kReplayFileName);
    store_u32(rdram, Q + rq::kExtName, pw::kFileExtension);
}
bool career_operation(const uint8_t* rdram, uint32_t pmgr) {
    const int32_t op = manager_word(rdram, pmgr, pm::kOperation);
    return op == pm::kLoadCareer || op == pm::kSaveCareer;
}

// Sends the request once and polls for its reply: true when the reply has been taken. `fill` writes
// the request's own fields before the send.
template <class Fill>
bool exchange(uint8_t* rdram, CpuContext* ctx, uint32_t pmgr, int32_t kind, int32_t port, Fill fill) {
    if (load_u8(rdram, pmgr + pm::kRequestPending) == 0) {
        put_word(rdram, Q + rq::kKind, kind);
        put_word(rdram, Q + rq::kPort, port);
        fill();
        store_u32(rdram, Q + rq::kReplyQueue, pw::kReplyQueue);
        os_send(rdram, ctx, pw::kRequestQueue, Q, kBlock);
        set_byte_field(rdram, pmgr, pm::kRequestPending, 1);
    }
    return os_recv(rdram, ctx, pw::kReplyQueue, pw::kReplyMessage, kNoBlock) == 0;
}

// One step of an all-ports pass; `examine` says whether a port takes part, `record` books its reply.
template <class Examine, class Send, class Record>
void pass_step(uint8_t* rdram, CpuContext* ctx, uint32_t pmgr, int32_t kind, Examine examine, Send send, Record record_reply) {
    const int32_t port = manager_word(rdram, pmgr, pm::kSurveyPort);
    if (examine(port)) {
        if (!exchange(rdram, ctx, pmgr, kind, port, [&] { send(port); })) return;
        record_reply(port);
    }
    put_word(rdram, pmgr + pm::kSurveyPort, port + 1);
    set_byte_field(rdram, pmgr, pm::kRequestPending, 0);
}

// The pass's bookkeeping around pass_step: 1 once every port has been walked.
template <class Step>
void all_ports_pass(uint8_t* rdram, CpuContext* ctx, uint32_t pmgr, Step step, bool closes_message) {
    set_busy(rdram, 1);
    if (manager_word(rdram, pmgr, pm::kSurveyPort) > pm::kPorts - 1) {
        put_word(rdram, pmgr + pm::kSurveyPort, 0);
        end_request(rdram, pmgr);
        if (closes_message) set_byte_field(rdram, pmgr, pm::kMessageOpen, 0);
        return_s32(ctx, 1);
        return;
    }
    step();
    return_s32(ctx, 0);
}

bool usable_pak(const uint8_t* rdram, uint32_t pmgr, int32_t port) { return port_field(rdram, pmgr, pm::kPortKind, port) == pm::kUsablePak; }

// The single-port requests act only on a selected port that holds the game's file (or, for
// allocate-file, does not).
bool selected_has_file(const uint8_t* rdram, uint32_t pmgr) {
    const int32_t port = manager_word(rdram, pmgr, pm::kSelectedPort);
    if (port < 0 || port > pm::kPorts - 1) return false;
    const int32_t file = port_field(rdram, pmgr, pm::kPortFile, port);
    return file == pm::kCareerFile || file == pm::kReplayFile;
}

}  // namespace

void pak_request_init_pak(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    all_ports_pass(
        rdram, ctx, pmgr,
        [&] {
            pass_step(
                rdram, ctx, pmgr, kInitPak,
                [&](int32_t port) { return (load_u8(rdram, pmgr + pm::kPakMask) >> port & 1) != 0; }, [](int32_t) {},
                [&](int32_t port) {
                    const int32_t r = result(rdram);
                    put_word(rdram, pmgr + pm::kLastError, r);
                    set_port_field(rdram, pmgr, pm::kPortFile, port, pm::kFileUnknown);
                    if (r == kOk) {
                        const uint32_t pfs = controller_words::kPakFileSystems + controller_words::kPakFileSystemBytes * static_cast<uint32_t>(port);
                        call_game(rdram, ctx, mem_copy, pmgr + pm::kPakId + pm::kPakIdBytes * static_cast<uint32_t>(port), pfs + 12, pm::kPakIdBytes);
                        store_u8(rdram, pmgr + pm::kPakReady + static_cast<uint32_t>(port), 1);
                        set_port_field(rdram, pmgr, pm::kPortKind, port, pm::kUsablePak);
                        pak_debug("pak pronto na porta %d", port + 1);
                    } else if (r == kNoPack) {
                        pak_debug("sem pak na porta %d", port + 1);
                    } else if (r == kIdFatal) {
                        // A pak whose ID area cannot be read is a Rumble Pak when its motor answers.
                        put_word(rdram, Q + rq::kKind, kMotorInit);
                        os_send(rdram, ctx, pw::kRequestQueue, Q, kBlock);
                        os_recv(rdram, ctx, pw::kReplyQueue, pw::kReplyMessage, kBlock);
                        set_port_field(rdram, pmgr, pm::kPortKind, port, result(rdram) != 0 ? pm::kDamagedPak : pm::kRumblePak);
                        pak_debug("pak sem identidade na porta %d", port + 1);
                    }
                });
        },
        true);
}

void pak_request_num_files(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    all_ports_pass(
        rdram, ctx, pmgr,
        [&] {
            pass_step(
                rdram, ctx, pmgr, kNumFiles, [&](int32_t port) { return usable_pak(rdram, pmgr, port); },
                [&](int32_t) {
                    put_word(rdram, Q + rq::kArgA, 0);
                    put_word(rdram, Q + rq::kArgB, 0);
                },
                [&](int32_t port) {
                    int32_t max_files = 0, in_use = 0;
                    if (result(rdram) == kOk) {
                        max_files = word(rdram, Q + rq::kArgA);
                        in_use = word(rdram, Q + rq::kArgB);
                        pak_debug("porta %d: %d entradas livres", port + 1, max_files - in_use);
                    }
                    if (max_files == in_use) set_port_field(rdram, pmgr, pm::kPortFile, port, pm::kNoRoom);
                });
        },
        false);
}

// A recorded-race save needs the file's 112 pages.
void pak_request_free_blocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    all_ports_pass(
        rdram, ctx, pmgr,
        [&] {
            pass_step(
                rdram, ctx, pmgr, kFreeBlocks, [&](int32_t port) { return usable_pak(rdram, pmgr, port); },
                [&](int32_t) { put_word(rdram, Q + rq::kArgA, 0); },
                [&](int32_t port) {
                    const uint32_t pages = result(rdram) == kOk ? load_u32(rdram, Q + rq::kArgA) >> kPageShift : 0;
                    const int32_t op = manager_word(rdram, pmgr, pm::kOperation);
                    const uint32_t needed = op == pm::kSaveCareer ? kCareerPages : op == pm::kSaveReplay ? kReplayPages : 0;
                    pak_debug("porta %d: %d paginas livres", port + 1, static_cast<int32_t>(pages));
                    if (pages < needed) {
                        set_port_field(rdram, pmgr, pm::kPortFile, port, pm::kNoRoom);
                        pak_debug("porta %d cheia", port + 1);
                    }
                });
        },
        false);
}

void pak_request_find_file(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    all_ports_pass(
        rdram, ctx, pmgr,
        [&] {
            pass_step(
                rdram, ctx, pmgr, kFindFile, [&](int32_t port) { return usable_pak(rdram, pmgr, port); },
                [&](int32_t) {
                    name_the_file(rdram, career_operation(rdram, pmgr));
                    put_word(rdram, Q + rq::kFileNo, 0);
                },
                [&](int32_t port) {
                    const int32_t r = result(rdram);
                    if (r == kOk) {
                        set_port_field(rdram, pmgr, pm::kPortFile, port, career_operation(rdram, pmgr) ? pm::kCareerFile : pm::kReplayFile);
                        set_port_field(rdram, pmgr, pm::kFileNumber, port, word(rdram, Q + rq::kFileNo));
                    } else if (r == kInvalid && port_field(rdram, pmgr, pm::kPortFile, port) != pm::kNoRoom) {
                        set_port_field(rdram, pmgr, pm::kPortFile, port, pm::kFileAbsent);
                    }
                });
        },
        false);
}

void pak_request_file_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    if (!selected_has_file(rdram, pmgr)) {
        end_request(rdram, pmgr);
        return_s32(ctx, 1);
        return;
    }
    const int32_t port = manager_word(rdram, pmgr, pm::kSelectedPort);
    const bool replied = exchange(rdram, ctx, pmgr, kFileState, port, [&] {
        put_word(rdram, Q + rq::kFileNo, port_field(rdram, pmgr, pm::kFileNumber, port));
        store_u32(rdram, Q + rq::kState, pw::kFileState);
    });
    if (!replied) {
        set_busy(rdram, 1);
        return_s32(ctx, 0);
        return;
    }
    const int32_t r = result(rdram);
    if (r == kOk) {
        // The file's name and extension as text, through the pak's character table.
        char line[kLineChars + 1] = {};
        uint32_t n = 0;
        for (; n < kFileStateNameBytes; n++) {
            const uint8_t code = load_u8(rdram, pw::kFileState + kFileStateName + n);
            if (code == 0) break;
            call_game(rdram, ctx, pak_char_to_ascii, pmgr, static_cast<uint32_t>(code));
            line[n] = static_cast<char>(result_u32(ctx));
        }
        line[n++] = ' ';
        const uint8_t ext = load_u8(rdram, pw::kFileState + kFileStateExt);
        if (ext != 0) {
            call_game(rdram, ctx, pak_char_to_ascii, pmgr, static_cast<uint32_t>(ext));
            line[n] = static_cast<char>(result_u32(ctx));
        }
        shell::debug_print_line(shell::debug_clock_seconds(), line);
    } else if (r >= kNoPack && r <= kInvalid) {
        pak_debug("estado do arquivo: erro %d", r);
        // A failing file system gets the whole operation started again, twice after a reset.
        const int32_t retries = manager_word(rdram, pmgr, pm::kRetryCount);
        if (retries <= 1) {
            put_word(rdram, pmgr + pm::kStep, 0);
            put_word(rdram, pmgr + pm::kRetryCount, retries + 1);
            end_request(rdram, pmgr);
            return_s32(ctx, 0);
            return;
        }
        set_byte_field(rdram, pmgr, pm::kFinished, 1);
    } else {
        set_byte_field(rdram, pmgr, pm::kFinished, 1);
        pak_debug("estado do arquivo: erro %d", r);
    }
    end_request(rdram, pmgr);
    return_s32(ctx, 1);
}

void pak_request_allocate_file(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    set_busy(rdram, 1);
    const int32_t port = manager_word(rdram, pmgr, pm::kSelectedPort);
    if (port < 0 || port > pm::kPorts - 1 || selected_has_file(rdram, pmgr)) {
        end_request(rdram, pmgr);
        return_s32(ctx, 1);
        return;
    }
    const int32_t op = manager_word(rdram, pmgr, pm::kOperation);
    const bool replied = exchange(rdram, ctx, pmgr, kAllocate, port, [&] {
        store_u32(rdram, Q + rq::kGameCode, pw::kGameCode);
        store_u16(rdram, Q + rq::kCompanyCode, pw::kCompanyCode);
        if (op == pm::kSaveCareer || op == pm::kSaveReplay) {
            name_the_file(rdram, op == pm::kSaveCareer);
            put_word(rdram, Q + rq::kSize, static_cast<int32_t>(op == pm::kSaveCareer ? career_file::kBytes : pw::kFileBufferBytes));
        }
        put_word(rdram, Q + rq::kFileNo, 0);
    });
    if (!replied) {
        return_s32(ctx, 0);
        return;
    }
    if (result(rdram) == kOk) {
        set_port_field(rdram, pmgr, pm::kFileNumber, port, word(rdram, Q + rq::kFileNo));
        set_port_field(rdram, pmgr, pm::kPortFile, port, op == pm::kSaveCareer ? pm::kCareerFile : pm::kReplayFile);
    }
    end_request(rdram, pmgr);
    return_s32(ctx, 1);
}

// Every failed transfer ends the operation through `finished`; the caller learns nothing else.
void pak_request_read_write(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pmgr = record(rdram, ctx);
    const bool read = (arg_word(rdram, ctx, 1) & 0xFF) != 0;
    const bool whole = (arg_word(rdram, ctx, 2) & 0xFF) != 0;
    if (!selected_has_file(rdram, pmgr)) {
        end_request(rdram, pmgr);
        return_s32(ctx, 1);
        return;
    }
    const int32_t port = manager_word(rdram, pmgr, pm::kSelectedPort);
    const int32_t op = manager_word(rdram, pmgr, pm::kOperation);
    uint32_t size = 0;
    if (op == pm::kLoadCareer) {
        size = whole ? career_file::kBytes : kSlotsBytes;
    } else if (op == pm::kSaveCareer) {
        size = read ? kSlotsBytes : career_file::kBytes;
    } else {
        size = whole ? pw::kFileBufferBytes : kSetupBytes;
    }
    const bool replied = exchange(rdram, ctx, pmgr, kReadWrite, port, [&] {
        put_word(rdram, Q + rq::kFileNo, port_field(rdram, pmgr, pm::kFileNumber, port));
        put_word(rdram, Q + rq::kArgA, read ? 0 : 1);
        put_word(rdram, Q + rq::kArgB, 0);
        put_word(rdram, Q + rq::kSize, static_cast<int32_t>(size));
    });
    if (!replied) {
        set_busy(rdram, 1);
        return_s32(ctx, 0);
        return;
    }
    const int32_t r = result(rdram);
    if (r == kOk) {
        pak_debug(read ? "lido do pak: %d bytes em 0x%08X" : "gravado no pak: %d bytes de 0x%08X", static_cast<int32_t>(size),
                  static_cast<int32_t>(load_u32(rdram, Q + rq::kData)));
    } else {
        set_byte_field(rdram, pmgr, pm::kFinished, 1);
        pak_debug("erro %d na transferencia do pak (porta %d)", r, port + 1);
    }
    end_request(rdram, pmgr);
    return_s32(ctx, 1);
}

namespace {
const GameFunction kPakRequestFunctions[] = {
    {0x80062060, pak_request_init_pak},
    {0x800622CC, pak_request_num_files},
    {0x80062420, pak_request_free_blocks},
    {0x800625C8, pak_request_find_file},
    {0x8006286C, pak_request_file_state},
    {0x80062AD8, pak_request_allocate_file},
    {0x80062CD0, pak_request_read_write},
};
}  // namespace

FunctionList pak_request_functions() { return kPakRequestFunctions; }

}  // namespace zrv::game
