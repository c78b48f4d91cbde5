/*
 * Runs a request loop on its own game thread: each request names a base bank, a song bank and a
 * song image, which are read from the cartridge into fixed game memory before a reply is sent. The
 * base bank fills the sample records first and the song bank is laid over them. Every DMA read
 * goes through one blocking routine that shares a single I/O block and queue. The queues must
 * exist before the thread starts, and the sequencer's playing flag is cleared before anything is
 * replaced.
 */
#include "game/sound/audio_loader.h"

#include "game/call_args.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_os_calls.h"
#include "n64os/src/replacements/os_replacements.h"
#include "shell/debug_print.h"
#include "shell/os_overrides.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// The literal 0 fills the third argument, which audio_rom_read ignores; the count has to arrive as
// the fourth.
void rom_read(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t rom, uint32_t count) {
    call_game(rdram, ctx, audio_rom_read, dst, rom, 0u, count);
}

void copy_game(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t src, uint32_t count) {
    call_game(rdram, ctx, mem_copy, dst, src, count);
}

// Coded bytes of a sample of `length` samples: 9 per 32, rounded up to an even count.
uint32_t coded_bytes(uint32_t length) { return ((length / 32) * 9 + 1) & ~1u; }

// One pass over a cartridge bank, filling records 0 upward; returns the entries before the last.
// A song's bank may keep the sample data of the records already there (flags bit 7). A bank whose
// last entry is missing or damaged would walk the records across game memory, so a pass ends after
// the last music record; a seek table past the area's ten slots is left out the same way.
uint32_t load_bank_pass(uint8_t* rdram, CpuContext* ctx, uint32_t bank, bool song_pass) {
    const uint32_t buffer = kBankHeaderBuffer;
    uint32_t cursor = bank;
    uint32_t slot = 0;
    for (uint32_t n = 0;; n++) {
        // The size of an entry is unknown until its flags are read, so a fixed amount is staged.
        // It has to cover the header and a seek table, because the table is copied out of this
        // buffer below.
        rom_read(rdram, ctx, buffer, cursor, kBankStagingBytes);
        const uint32_t flags = load_u32(rdram, buffer + bank_entry::kFlags);
        // Rounds down to whole groups of 32 and writes the value back before the header bytes are
        // copied from the buffer. A length of 100 becomes 96, the record stores 48, and the coded
        // data takes 28 bytes (27 rounded up to even).
        const uint32_t length = load_u32(rdram, buffer + bank_entry::kLength) & ~31u;
        store_u32(rdram, buffer + bank_entry::kLength, length);
        const bool has_seek_table = (flags & bank_entry::kFlagSeekTable) != 0;
        cursor += bank_entry::kHeaderBytes + (has_seek_table ? kSeekTableBytes : 0);

        const uint32_t record = sample_record(n);
        // A kept record retains its old length and data address, while its notes, panning, header
        // and seek table are still replaced. Such an entry has no data to step over in the bank,
        // so the cursor stays put for it further down.
        const bool keep_data = song_pass && (flags & bank_entry::kFlagKeepData) != 0;
        if (!keep_data) {
            store_u32(rdram, record + sample::kLength, length / 2);
            store_u32(rdram, record + sample::kData, cursor);
        }
        for (uint32_t i = 0; i < 4; i++) {
            store_u8(rdram, record + sample::kRelativeNote + i, load_u8(rdram, buffer + bank_entry::kNoteBytes + i));
        }
        store_u16(rdram, record + sample::kPanning, load_u16(rdram, buffer + bank_entry::kPanning));
        copy_game(rdram, ctx, record + sample::kHeader, buffer + bank_entry::kRecordHeader, sample::kHeaderBytes);

        // Stays 0 when the entry has no table or the slots have run out, which clears the address
        // left by an earlier load. The cursor has already passed the table, so the next entry is
        // still found.
        uint32_t seek_table = 0;
        if (has_seek_table) {
            if (slot < kSeekTableSlots) {
                seek_table = kSeekTableArea + kSeekTableBytes * slot++;
                copy_game(rdram, ctx, seek_table, buffer + bank_entry::kHeaderBytes, kSeekTableBytes);
            } else {
                sound_debug_line("[som] banco 0x%08X: tabela de busca do registro %u além das %u vagas, ignorada", bank,
                                 n, kSeekTableSlots);
            }
        }
        store_u32(rdram, record + sample::kSeekTable, seek_table);
        if (!keep_data) cursor += coded_bytes(length);

        // Compares the whole flags word, not one bit. The last entry's record is already filled
        // here, so a bank of three entries returns 2. Testing this before the record limit lets a
        // bank that exactly fills the records end normally.
        if (flags == bank_entry::kLastEntry) return n;
        if (n + 1 == kMusicRecordCount) {
            sound_debug_line("[som] banco 0x%08X: sem entrada final após %u registros, carga encerrada", bank,
                             kMusicRecordCount);
            return kMusicRecordCount;
        }
    }
}

}  // namespace

// Creates the three one-message queues before starting the thread, which waits on the request
// queue at once.
void audio_loader_start(uint8_t* rdram, CpuContext* ctx) {
    for (const uint32_t queue : {kLoaderDmaQueue, kLoaderRequestQueue, kLoaderReplyQueue}) {
        os_create_queue(rdram, ctx, queue, queue + kQueueBufferOffset, 1);
    }
    os_create_thread(rdram, ctx, kLoaderThread, kLoaderThreadId, kLoaderThreadEntry, 0, kLoaderStackTop,
                     kLoaderPriority);
    os_start_thread(rdram, ctx, kLoaderThread);
}

void audio_loader_thread(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + 8);
    // The message word sits above the outgoing argument area, so arguments stored for nested calls
    // do not overwrite it.
    const uint32_t message = frame.at(outgoing);
    for (;;) {
        sound_receive(rdram, ctx, kLoaderRequestQueue, message);
        const uint32_t request = load_u32(rdram, message);
        // The audio frame stops running the sequencer, so records and song areas may be replaced.
        if (load_u32(rdram, kMusicPlaying) != 0) store_u32(rdram, kMusicPlaying, 0);
        call_game(rdram, ctx, sound_bank_load, load_u32(rdram, request + load_request::kBaseBank),
                  load_u32(rdram, request + load_request::kSongBank));
        call_game(rdram, ctx, song_load, load_u32(rdram, request + load_request::kSong));
        // Sent after both banks and the song are in place, so the reply means the whole request is
        // finished.
        os_send(rdram, ctx, kLoaderReplyQueue, 0, kBlock);
    }
}

void audio_rom_read(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t rom = arg_word(rdram, ctx, 1);
    const uint32_t count = arg_word(rdram, ctx, 3);
    call_game(rdram, ctx, n64os::empty_function, dst, count);  // the console's cache invalidation
    start_pi_dma(rdram, ctx, kLoaderDmaIo, 0, rom, dst, count, kLoaderDmaQueue);
    // Waits for this transfer's completion message and passes 0 because its content is not needed.
    // Without the wait, the caller could read old bytes or reuse the shared I/O block too early.
    sound_receive(rdram, ctx, kLoaderDmaQueue, 0);
}

// The order matters: the song pass writes from record 0 over the base pass, and entries that keep
// their data rely on what the base bank put there. Base records beyond the song bank's last entry
// remain in use. The first pass's count is dropped.
void sound_bank_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t base = arg_word(rdram, ctx, 0);
    const uint32_t song = arg_word(rdram, ctx, 1);
    load_bank_pass(rdram, ctx, base, false);
    return_u32_sign_extended(ctx, load_bank_pass(rdram, ctx, song, true));
}

// Walks the image in order: instrument count, note maps, header, pattern table, row counts,
// pattern data. Each position is derived from the previous one, so a change to one size or
// rounding moves everything after it.
void song_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t image = arg_word(rdram, ctx, 0);
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + 8);
    const uint32_t count_word = frame.at(outgoing);
    call_game(rdram, ctx, shell::osPiReadIo_recomp, image, count_word);
    const uint32_t instruments = load_u32(rdram, count_word);
    // The note maps end where the sequencer's words begin; the header's place still follows from the
    // count as written.
    uint32_t maps_read = instruments;
    if (maps_read > kInstrumentSlots) {
        sound_debug_line("[som] música 0x%08X: %u instrumentos, lidos só %u", image, instruments, kInstrumentSlots);
        maps_read = kInstrumentSlots;
    }
    rom_read(rdram, ctx, kInstrumentNoteMaps, image + 4, kNoteMapBytes * maps_read);
    // Uses the unclamped count, since the image holds all the maps even when fewer were read. An
    // odd end is rounded up to even.
    uint32_t cursor = (image + 4 + kNoteMapBytes * instruments + 1) & ~1u;

    rom_read(rdram, ctx, kSongHeader, cursor, kSongHeaderBytes);
    // The header holds 16-bit values and the sequencer bytes take only the low 8 bits. Row and
    // pattern delay are reset below so the song starts from its beginning.
    store_u8(rdram, kSeqSpeed, static_cast<uint8_t>(load_u16(rdram, kSongHeader + song_header::kSpeed)));
    store_u8(rdram, kSeqTempo, static_cast<uint8_t>(load_u16(rdram, kSongHeader + song_header::kTempo)));
    store_u16(rdram, kSeqRow, 0);
    store_u8(rdram, kSeqPatternDelay, 0);

    cursor = (cursor + kSongHeaderBytes + 3) & ~3u;
    rom_read(rdram, ctx, kPatternTable, cursor, 4 * kPatternCount);
    for (uint32_t k = 0; k < kPatternCount; k++) {
        const uint32_t word = kPatternTable + 4 * k;
        // Turns each offset from the image into a game memory address: 0x40 becomes kPatternData +
        // 0x40. The table is read afresh on every load, so the base is added once.
        store_u32(rdram, word, load_u32(rdram, word) + kPatternData);
    }
    rom_read(rdram, ctx, kPatternRowCounts, cursor + 4 * kPatternCount, 2 * kPatternCount);
    call_game(rdram, ctx, shell::debug_print, kSongLoadText, kPatternData);
    // The table takes 4 bytes per pattern and the row counts 2, so the data begins 6 bytes per
    // pattern after the cursor. The read has a fixed size, whatever the song's own length.
    rom_read(rdram, ctx, kPatternData, cursor + 6 * kPatternCount, kPatternDataBytes);
}

namespace {
const GameFunction kAudioLoaderFunctions[] = {
    {0x80040670, audio_loader_thread},
    {0x8004072C, audio_loader_start},
    {0x800407C8, audio_rom_read},
    {0x80040844, sound_bank_load},
    {0x80040B04, song_load},
};
}  // namespace

FunctionList audio_loader_functions() { return kAudioLoaderFunctions; }

}  // namespace zrv::game
