/*
 * Turns the game's pak calls into operations on the pak image. Each function takes its arguments
 * from registers and the game's stack, then builds a PakCall, whose lock covers the rest of the
 * call. A refused call runs no pak operation and answers NOPACK. A served one makes a
 * PakFsContext, runs one operation on it and stores the resulting state in the game's record,
 * which carries it to the next call. finish() comes last on every path, because it saves the image
 * and sets the return value.
 */
#include "input/pak/pak_entries.h"

#include <cstdio>
#include <vector>

#include "input/pak/pak_file_ops.h"
#include "input/pak/pak_game_record.h"
#include "input/pak/pak_image.h"
#include "n64os/src/log_clock.h"
#include "n64os/src/os_call.h"

namespace zrv::pak {

using n64os::arg_s32;
using n64os::arg_word;

namespace {

// The array position is the result's number, so the names must stay in the order of the PakResult
// values. The range test keeps any other number from indexing outside the array.
const char* result_name(int32_t r) {
    static const char* const names[] = {"ok",       "NOPACK",   "NEW_PACK", "INCONSISTENT", "CONTRFAIL", "INVALID",
                                        "BAD_DATA", "DATA_FULL", "DIR_FULL", "EXIST",        "ID_FATAL",  "DEVICE"};
    return r >= 0 && r <= kPakDevice ? names[r] : "?";
}

// Game addresses come from the game: a range outside game memory is treated like address 0.
bool in_game_memory(uint32_t addr, uint64_t size) {
    // The sum is done in 64 bits, so a large size cannot wrap round to a small end offset and
    // pass.
    return addr != 0 && static_cast<uint64_t>(recomp::mem_offset(addr)) + size <= recomp::kGameMemoryCommit;
}

// The frame every pak function shares: the lock for the whole call, the call count, the refusal
// (no pak, no record, another channel), the save after the work, the result and the log line.
class PakCall {
public:
    // lock_ is the first member and so is initialised first: the count and the tests below already
    // run under the mutex. Refused calls are counted too.
    PakCall(const char* name, recomp::CpuContext* ctx, uint32_t record, bool channel_served = true)
        : lock_(pak_mutex), name_(name), ctx_(ctx) {
        pak_call_count++;
        // The test covers all kSize bytes of the record, so a served call reads and writes its
        // record without checking the address again.
        served_ = pak_available.load() == 1 && channel_served && in_game_memory(record, pak_record::kSize);
    }
    bool served() const { return served_; }
    // Runs while the lock is still held, so the image cannot change between the operation and its
    // save. pak_save writes only a dirty image and reports nothing back: a failed save does not
    // alter the result the game receives.
    void finish(PakResult result) {
        if (served_) pak_save();
        n64os::return_s32(ctx_, result);
        if (pak_log_enabled) {
            std::printf("[pak %7.2fs] %s -> %s\n", n64os::log_clock_seconds(), name_, result_name(result));
            std::fflush(stdout);
        }
    }

private:
    std::lock_guard<std::mutex> lock_;
    const char* name_;
    recomp::CpuContext* ctx_;
    bool served_ = false;
};

// All or nothing: if the N bytes do not fit wholly in game memory, none is copied and the result
// is N zeros.
template <size_t N>
std::array<uint8_t, N> read_bytes_or_zero(const uint8_t* rdram, uint32_t addr) {
    std::array<uint8_t, N> out{};
    if (in_game_memory(addr, N)) recomp::copy_from_game(rdram, addr, out.data(), N);
    return out;
}

// A bad output address drops the value silently; the call's result stays as it was.
void store_s32_at(uint8_t* rdram, uint32_t addr, int32_t value) {
    if (in_game_memory(addr, 4)) recomp::store_s32(rdram, addr, value);
}

// 64-bit FNV-1a, used for the log so that the data of two transfers can be compared. With n = 0 it
// returns the starting value unchanged.
uint64_t fnv1a(const uint8_t* bytes, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i++) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// The bytes up to the first zero byte, printed raw (the game's names use its own character codes).
template <size_t N>
std::string log_text(const std::array<uint8_t, N>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// The file key that find, allocate and delete share: a1 company, a2 game, a3 name, sp+16 extension.
// A name or extension address of 0 reads as zero bytes.
struct FileKey {
    uint16_t company;
    uint32_t game;
    // The addresses are kept beside the bytes because a missing name and a name of sixteen zeros
    // look the same in `name`; osPfsFindFile needs to tell them apart.
    uint32_t name_addr;
    uint32_t ext_addr;
    PakName name;
    PakExtension ext;
};

FileKey read_file_key(const uint8_t* rdram, const recomp::CpuContext* ctx) {
    FileKey k;
    // The company is the low 16 bits of its argument word: 0x00013031 gives 0x3031.
    k.company = static_cast<uint16_t>(arg_word(rdram, ctx, 1));
    k.game = arg_word(rdram, ctx, 2);
    k.name_addr = arg_word(rdram, ctx, 3);
    k.ext_addr = arg_word(rdram, ctx, 4);
    k.name = read_bytes_or_zero<16>(rdram, k.name_addr);
    k.ext = read_bytes_or_zero<4>(rdram, k.ext_addr);
    return k;
}

}  // namespace

// The one call that starts from a fresh context instead of the record's contents, and the one that
// looks at the channel: anything but 0 is refused with NOPACK before the record is touched.
void osPfsInitPak(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t queue = arg_word(rdram, ctx, 0);
    const uint32_t record = arg_word(rdram, ctx, 1);
    PakCall call("osPfsInitPak", ctx, record, arg_s32(rdram, ctx, 2) == 0);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs;
    const PakResult r = pak_init_fs(fs, 0);
    // Stored whatever the result, so the record also shows the status of a failed initialisation.
    pak_store_state(rdram, record, fs);
    recomp::store_u32(rdram, record + pak_record::kQueue, queue);
    // With a bank count of 0 there is no geometry to hand over, and the record keeps the fields it
    // had.
    if (fs.bank_count != 0) pak_store_geometry(rdram, record, fs);
    call.finish(r);
}

// Works on the context the record already holds and, unlike initialisation, stores the geometry
// whatever the result.
void osPfsRepairId(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    PakCall call("osPfsRepairId", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    const PakResult r = pak_read_id(fs);
    pak_store_state(rdram, record, fs);
    pak_store_geometry(rdram, record, fs);
    call.finish(r);
}

void osPfsFileState(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const int32_t file = arg_s32(rdram, ctx, 1);
    const uint32_t info = arg_word(rdram, ctx, 2);
    PakCall call("osPfsFileState", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    PakFileDescription d;
    const PakResult r = pak_file_info(fs, file, d);
    pak_store_state(rdram, record, fs);
    // 30 bytes are the five fields together: 4 size, 4 game code, 2 company code, 4 extension and
    // 16 name. On an error, or if they do not fit in game memory, nothing is written, so the
    // game's structure is never half filled.
    if (r == kPakOk && in_game_memory(info, 30)) {
        recomp::store_u32(rdram, info + pak_file_info_record::kSize, d.size);
        recomp::store_u32(rdram, info + pak_file_info_record::kGameCode, d.game_code);
        recomp::store_u16(rdram, info + pak_file_info_record::kCompanyCode, d.company_code);
        recomp::copy_to_game(rdram, info + pak_file_info_record::kExtension, d.extension.data(), d.extension.size());
        recomp::copy_to_game(rdram, info + pak_file_info_record::kName, d.name.data(), d.name.size());
    }
    call.finish(r);
}

void osPfsFindFile(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const FileKey key = read_file_key(rdram, ctx);
    const uint32_t file_addr = arg_word(rdram, ctx, 5);
    PakCall call("osPfsFindFile", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    // Stays -1 when the operation fails before its search, so the game always gets a defined
    // number.
    int32_t file = -1;
    // Find compares the name and the extension only when their addresses are given.
    const PakResult r = pak_find_file(fs, key.company, key.game, key.name_addr ? &key.name : nullptr,
                                      key.ext_addr ? &key.ext : nullptr, file);
    pak_store_state(rdram, record, fs);
    store_s32_at(rdram, file_addr, file);
    call.finish(r);
}

// The file number is written back on failure as well. For EXIST it is the number of the file that
// already has this key; for DATA_FULL and DIR_FULL it is -1.
void osPfsAllocateFile(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const FileKey key = read_file_key(rdram, ctx);
    const int32_t size = arg_s32(rdram, ctx, 5);
    const uint32_t file_addr = arg_word(rdram, ctx, 6);
    PakCall call("osPfsAllocateFile", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    int32_t file = -1;
    const PakResult r = pak_allocate_file(fs, key.company, key.game, key.name, key.ext, size, file);
    pak_store_state(rdram, record, fs);
    store_s32_at(rdram, file_addr, file);
    if (pak_log_enabled) {
        std::printf("[pak] AllocateFile \"%s\".\"%s\" %d bytes -> arquivo %d\n", log_text(key.name).c_str(),
                    log_text(key.ext).c_str(), size, file);
    }
    call.finish(r);
}

// Name and extension always take part in the match here: an address of 0 matches only a file whose
// field is all zeros, not any file as in osPfsFindFile.
void osPfsDeleteFile(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const FileKey key = read_file_key(rdram, ctx);
    PakCall call("osPfsDeleteFile", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    const PakResult r = pak_delete_file(fs, key.company, key.game, key.name, key.ext);
    pak_store_state(rdram, record, fs);
    call.finish(r);
}

// Moves the data through a host buffer, so the pak operation never handles a game address. The
// flag is cut to its low byte first: 0x0101 counts as 1, a write.
void osPfsReadWriteFile(uint8_t* rdram, recomp::CpuContext* ctx) {
    constexpr int32_t kMaxTransfer = 1048576;
    const uint32_t record = arg_word(rdram, ctx, 0);
    const int32_t file = arg_s32(rdram, ctx, 1);
    const auto flag = static_cast<uint8_t>(arg_word(rdram, ctx, 2));
    const int32_t offset = arg_s32(rdram, ctx, 3);
    const int32_t size = arg_s32(rdram, ctx, 4);
    const uint32_t buffer_addr = arg_word(rdram, ctx, 5);
    PakCall call("osPfsReadWriteFile", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    // The answer when the size is below 1 or above kMaxTransfer, or the buffer does not lie wholly
    // in game memory; the pak operation is then not run.
    PakResult r = kPakInvalid;
    std::vector<uint8_t> buffer;
    // The size is tested for being positive before the casts, which would turn a negative one into
    // a huge unsigned value.
    if (size >= 1 && size <= kMaxTransfer && in_game_memory(buffer_addr, static_cast<uint64_t>(size))) {
        buffer.assign(static_cast<size_t>(size), 0);
        if (flag == 1) recomp::copy_from_game(rdram, buffer_addr, buffer.data(), buffer.size());
        r = pak_read_write_file(fs, file, flag, offset, size, buffer.data());
        // Copied only after the whole read succeeded: a read that fails midway leaves the game's
        // buffer untouched.
        if (flag == 0 && r == kPakOk) recomp::copy_to_game(rdram, buffer_addr, buffer.data(), buffer.size());
    }
    pak_store_state(rdram, record, fs);
    if (pak_log_enabled) {
        std::printf("[pak] %s arquivo %d offset %d tamanho %d dados=%016llx\n", flag == 1 ? "escrita" : "leitura", file,
                    offset, size, static_cast<unsigned long long>(fnv1a(buffer.data(), buffer.size())));
    }
    call.finish(r);
}

// The output is a number of bytes, not blocks, and is written only on success.
void osPfsFreeBlocks(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const uint32_t bytes_addr = arg_word(rdram, ctx, 1);
    PakCall call("osPfsFreeBlocks", ctx, record);
    if (!call.served()) return call.finish(kPakNoPack);
    PakFsContext fs = pak_context_from_record(rdram, record);
    int32_t bytes = 0;
    const PakResult r = pak_free_bytes(fs, bytes);
    pak_store_state(rdram, record, fs);
    if (r == kPakOk) store_s32_at(rdram, bytes_addr, bytes);
    call.finish(r);
}

void osPfsNumFiles(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const uint32_t max_addr = arg_word(rdram, ctx, 1);
    const uint32_t used_addr = arg_word(rdram, ctx, 2);
    PakCall call("osPfsNumFiles", ctx, record);
    PakResult r = kPakNoPack;
    int32_t maximum = 0;
    int32_t used = 0;
    // No early return for a refused call, because the game's two outputs must still be set to 0
    // below.
    if (call.served()) {
        PakFsContext fs = pak_context_from_record(rdram, record);
        r = pak_count_files(fs, maximum, used);
        pak_store_state(rdram, record, fs);
    }
    // NOPACK reports 0 files of 0. Any other error leaves both of the game's variables as they
    // were.
    if (r == kPakOk || r == kPakNoPack) {
        store_s32_at(rdram, max_addr, r == kPakOk ? maximum : 0);
        store_s32_at(rdram, used_addr, r == kPakOk ? used : 0);
    }
    call.finish(r);
}

}  // namespace zrv::pak
