#pragma once
// Cartridge sample banks and song images as the sound driver's loader reads them, built from a few
// fields for tests. Everything is big-endian, as in a cartridge image; nothing comes from a game.
#include <array>
#include <cstdint>
#include <vector>

namespace zrv::test {

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void put_be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

struct BankEntry {
    uint32_t flags = 0;         // bit 0 seek table, bit 7 keep data (song bank), 0xFFFFFFFF last
    uint32_t length_bytes = 0;  // decoded length, as written
    uint16_t panning = 128;
    int8_t note = 0, finetune = 0, volume = 64;
    uint8_t extra = 0;
    uint8_t fill = 0;  // header bytes are fill + i, seek-table bytes fill ^ i, data bytes fill + 3 i
};

// Coded bytes that follow an entry: 9 per 32 whole samples of the length, rounded up to even.
inline uint32_t bank_coded_bytes(uint32_t length_bytes) { return (((length_bytes & ~31u) / 32) * 9 + 1) & ~1u; }

// A bank; in a song's bank (`song_bank`) entries with bit 7 carry no data.
inline std::vector<uint8_t> build_sound_bank(const std::vector<BankEntry>& entries, bool song_bank) {
    std::vector<uint8_t> out;
    for (const BankEntry& e : entries) {
        put_be32(out, e.flags);
        put_be32(out, e.length_bytes);
        put_be32(out, 0);
        put_be16(out, e.panning);
        put_be16(out, 0);
        for (int8_t b : {e.note, e.finetune, e.volume}) out.push_back(static_cast<uint8_t>(b));
        out.push_back(e.extra);
        for (uint32_t i = 0; i < 128; i++) out.push_back(static_cast<uint8_t>(e.fill + i));
        if (e.flags & 1) {
            for (uint32_t i = 0; i < 1024; i++) out.push_back(static_cast<uint8_t>(e.fill ^ i));
        }
        if (!(song_bank && (e.flags & 0x80))) {
            const uint32_t n = bank_coded_bytes(e.length_bytes);
            for (uint32_t i = 0; i < n; i++) out.push_back(static_cast<uint8_t>(e.fill + 3 * i));
        }
    }
    return out;
}

struct SongImage {
    std::vector<std::array<uint8_t, 96>> note_maps;
    int16_t length = 1, restart = 0;
    uint16_t speed = 6, tempo = 125;
    std::array<uint8_t, 256> orders{};
    std::array<uint32_t, 256> pattern_offsets{};
    std::array<uint16_t, 256> row_counts{};
    std::vector<uint8_t> pattern_data;
};

// The image placed at cartridge offset `at` (the paddings depend on where it lies).
inline std::vector<uint8_t> build_song_image(const SongImage& s, uint32_t at) {
    std::vector<uint8_t> out;
    put_be32(out, static_cast<uint32_t>(s.note_maps.size()));
    for (const auto& map : s.note_maps) out.insert(out.end(), map.begin(), map.end());
    if ((at + out.size()) & 1) out.push_back(0);
    put_be16(out, static_cast<uint16_t>(s.length));
    put_be16(out, static_cast<uint16_t>(s.restart));
    put_be32(out, 0);
    put_be16(out, s.speed);
    put_be16(out, s.tempo);
    out.insert(out.end(), s.orders.begin(), s.orders.end());
    while ((at + out.size()) & 3) out.push_back(0);
    for (uint32_t o : s.pattern_offsets) put_be32(out, o);
    for (uint16_t r : s.row_counts) put_be16(out, r);
    out.insert(out.end(), s.pattern_data.begin(), s.pattern_data.end());
    return out;
}

// One cell of a pattern row as written in the pattern: volume is the volume-column byte (column + 16;
// 0 = empty).
struct PatternCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};
using PatternRow = std::array<PatternCell, 6>;

// A row packed as the sequencer reads it: a cell with a note below 0x80 in full, any other with a flags
// byte and only its non-zero fields.
inline void append_packed_row(std::vector<uint8_t>& out, const PatternRow& row) {
    for (const PatternCell& c : row) {
        const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
        if (c.note != 0 && c.note < 0x80) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        uint8_t flags = 0x80;
        for (int i = 0; i < 5; i++) flags |= fields[i] != 0 ? static_cast<uint8_t>(1 << i) : 0;
        out.push_back(flags);
        for (int i = 0; i < 5; i++) {
            if (fields[i] != 0) out.push_back(fields[i]);
        }
    }
}

// Appends pattern `number` (its rows, then empty rows up to `row_count`) to the song's pattern data.
inline void add_pattern(SongImage& song, uint8_t number, const std::vector<PatternRow>& rows, uint16_t row_count) {
    song.pattern_offsets[number] = static_cast<uint32_t>(song.pattern_data.size());
    song.row_counts[number] = row_count;
    for (uint16_t r = 0; r < row_count; r++) append_packed_row(song.pattern_data, r < rows.size() ? rows[r] : PatternRow{});
}

}  // namespace zrv::test
