/*
 * Gives each pak file system test a newly formatted pak and cleared game memory, and lets it work
 * on them from two sides. The call helpers pass arguments to the osPfs functions and return v0 as
 * a signed result; values the functions store in game memory are read back with out(), out2() and
 * the record readers. The static helpers bypass those functions and edit the global image
 * directly, to set up damage or inspect the outcome. Calls run without pak_mutex held by the test,
 * and store_table takes it itself, so a test must not hold it there.
 */
#pragma once
// A freshly created pak image (file in a temp folder) and game memory, with helpers that call the
// pak functions through the context exactly as game code does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/pak/pak_entries.h"
#include "input/pak/pak_game_record.h"
#include "input/pak/pak_id.h"
#include "input/pak/pak_image.h"
#include "input/pak/pak_page_table.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/pak/pak_test_files.h"

namespace zrv::test {

class PakFsTest : public ::testing::Test {
protected:
    static constexpr uint32_t kRecord = 0x800AAC98u;  // pak_file_systems, port 0
    static constexpr uint32_t kQueue = 0x800AAAB0u;
    // These addresses from kName up to kInfo lie within the 0x300 bytes SetUp clears. kBuffer, at
    // 0x80101000, is outside that range, so its contents can carry over from an earlier test.
    static constexpr uint32_t kName = 0x80100000u;
    static constexpr uint32_t kExt = 0x80100020u;
    static constexpr uint32_t kOut = 0x80100200u;   // file number, free bytes, maximum
    static constexpr uint32_t kOut2 = 0x80100204u;  // used files
    static constexpr uint32_t kInfo = 0x80100280u;
    static constexpr uint32_t kBuffer = 0x80101000u;
    static constexpr uint16_t kCompany = 0x374B;
    static constexpr uint32_t kGame = 0x4E5A5645;

    // Game memory is created once for the suite and shared by its tests, which is why SetUp has to
    // clear the parts they use.
    static void SetUpTestSuite() { memory_ = std::make_unique<GameMemory>(); }
    static void TearDownTestSuite() { memory_.reset(); }

    void SetUp() override {
        rdram_ = memory_->rdram();
        clear_game(kRecord, 0x100);
        clear_game(kName, 0x300);
        pak_file_ = folder_.path() / "zrv_pak0.mpk";
        // The reset must come before the load so no earlier pak remains. The temp folder is new,
        // so the file is missing and pak_load creates it; its messages are captured and dropped.
        zrv::pak::pak_reset_state();
        printed_by([&] { zrv::pak::pak_load(n64os::host::path_utf8(pak_file_)); });
        poke_string(rdram_, kName, "ZARVANE SAVE A");
        poke_string(rdram_, kExt, "A");
    }
    void TearDown() override {
        // The log switch is turned off here so that a test that enabled it does not change the
        // output of later ones.
        zrv::pak::pak_log_enabled = 0;
        zrv::pak::pak_reset_state();
    }

    void clear_game(uint32_t addr, uint32_t n) {
        // Clears whole words, so a count that is not a multiple of four is rounded up: n = 6
        // clears 8 bytes.
        for (uint32_t i = 0; i < n; i += 4) recomp::store_u32(rdram_, addr + i, 0);
    }

    // The nine functions, called through the context.
    int32_t init_pak(uint32_t channel = 0, uint32_t record = kRecord) {
        return static_cast<int32_t>(Call(rdram_).arg(kQueue).arg(record).arg(channel).run(zrv::pak::osPfsInitPak).v0());
    }
    int32_t repair_id() { return static_cast<int32_t>(Call(rdram_).arg(kRecord).run(zrv::pak::osPfsRepairId).v0()); }
    // The new file's number is stored at kOut. A negative size travels as the same 32 bits, -1 as
    // 0xFFFFFFFF, so tests can pass invalid sizes too.
    int32_t allocate(int32_t size, uint32_t name = kName) {
        return static_cast<int32_t>(Call(rdram_).arg(kRecord).arg(kCompany).arg(kGame).arg(name).arg(kExt).arg(
            static_cast<uint32_t>(size)).arg(kOut).run(zrv::pak::osPfsAllocateFile).v0());
    }
    int32_t find(uint32_t name = kName, uint32_t ext = kExt) {
        return static_cast<int32_t>(
            Call(rdram_).arg(kRecord).arg(kCompany).arg(kGame).arg(name).arg(ext).arg(kOut).run(zrv::pak::osPfsFindFile).v0());
    }
    int32_t remove(uint32_t name = kName) {
        return static_cast<int32_t>(
            Call(rdram_).arg(kRecord).arg(kCompany).arg(kGame).arg(name).arg(kExt).run(zrv::pak::osPfsDeleteFile).v0());
    }
    // File, offset and size are signed here but passed as raw 32-bit values, so negative ones
    // reach the function unchanged.
    int32_t read_write(int32_t file, uint32_t flag, int32_t offset, int32_t size, uint32_t buffer = kBuffer) {
        return static_cast<int32_t>(Call(rdram_).arg(kRecord).arg(static_cast<uint32_t>(file)).arg(flag).arg(
            static_cast<uint32_t>(offset)).arg(static_cast<uint32_t>(size)).arg(buffer).run(zrv::pak::osPfsReadWriteFile).v0());
    }
    int32_t free_blocks() {
        return static_cast<int32_t>(Call(rdram_).arg(kRecord).arg(kOut).run(zrv::pak::osPfsFreeBlocks).v0());
    }
    // The maximum goes to kOut and the number of used files to kOut2, so read out() and out2()
    // after this call.
    int32_t num_files() {
        return static_cast<int32_t>(Call(rdram_).arg(kRecord).arg(kOut).arg(kOut2).run(zrv::pak::osPfsNumFiles).v0());
    }
    int32_t file_state(int32_t file, uint32_t info = kInfo) {
        return static_cast<int32_t>(
            Call(rdram_).arg(kRecord).arg(static_cast<uint32_t>(file)).arg(info).run(zrv::pak::osPfsFileState).v0());
    }
    int32_t out() const { return recomp::load_s32(rdram_, kOut); }
    int32_t out2() const { return recomp::load_s32(rdram_, kOut2); }
    uint32_t record_word(uint32_t offset) const { return recomp::load_u32(rdram_, kRecord + offset); }
    uint8_t record_byte(uint32_t offset) const { return recomp::load_u8(rdram_, kRecord + offset); }

    // Direct image access for setting up damage (the pak functions are the subject, not this).
    static uint8_t* image() { return zrv::pak::pak_state.image.data(); }
    // Block 8 holds the main table and block 16 the backup. Entry 5 of the main copy is at 8 * 32
    // + 10 = byte 266.
    static uint16_t table_entry(uint32_t page, uint32_t copy_block = 8) {
        return zrv::pak::pak_get_u16(image() + copy_block * 32 + 2 * page);
    }
    // Changes one entry in one copy and leaves the sum in entry 0 alone, so the table no longer
    // matches its checksum when the sum of the entries changes.
    static void set_table_entry(uint32_t page, uint16_t link, uint32_t copy_block = 8) {
        zrv::pak::pak_put_u16(image() + copy_block * 32 + 2 * page, link);
    }
    // Rewrites both table copies with a correct checksum from entries as given.
    static void store_table(zrv::pak::PakPageTable table) {
        std::lock_guard<std::mutex> lock(zrv::pak::pak_mutex);
        zrv::pak::PakFsContext ctx;
        // Reading the ID fills the context with the layout, such as where the backup table starts,
        // so it has to come before the table is written.
        ASSERT_EQ(zrv::pak::pak_read_id(ctx), zrv::pak::kPakOk);
        ASSERT_EQ(zrv::pak::pak_table_io(ctx, table, true, 0), zrv::pak::kPakOk);
    }
    static zrv::pak::PakPageTable fresh_table() {
        // Entries 0 to 4 stay zero, including the place of the checksum, which store_table takes
        // care of.
        zrv::pak::PakPageTable t{};
        for (uint32_t p = 5; p < 128; p++) t[p] = zrv::pak::kPakFreePage;
        return t;
    }
    // A directory entry written straight into the image.
    static void set_dir_entry(int file, uint32_t game, uint16_t company, uint16_t start, char tag) {
        // Each entry is one block, starting at block 24, so file must be 0 to 15. File 2 is block
        // 26, byte 832. Clearing the block first removes what an earlier entry left.
        uint8_t* e = image() + (24 + file) * 32;
        std::fill(e, e + 32, 0);
        zrv::pak::pak_put_u32(e, game);
        zrv::pak::pak_put_u16(e + 4, company);
        zrv::pak::pak_put_u16(e + 6, start);
        e[16] = static_cast<uint8_t>(tag);
        e[12] = 'X';
    }
    static uint32_t dir_game(int file) { return zrv::pak::pak_get_u32(image() + (24 + file) * 32); }
    static uint64_t writes() { return zrv::pak::pak_write_count; }

    TempFolder folder_;
    std::filesystem::path pak_file_;
    uint8_t* rdram_ = nullptr;
    // Declared inline so that several test sources can include this header without defining the
    // member twice.
    static inline std::unique_ptr<GameMemory> memory_;
};

}  // namespace zrv::test
