// The demo's run-length coder: repeat runs (header 0..127, one data byte for 1..128 equal bytes) and
// literal runs (header -1..-128, that many data bytes), encoded with a look-ahead of three bytes.
#include "game/kernel/demo_record.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace demo;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_s8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// One coder with its buffer header.
struct Coder {
    uint8_t* rdram;
    // Game address of the coder's record. All state lives there, so the methods can be const and a
    // Coder can be rebuilt for each call.
    uint32_t addr;
    uint32_t buffer() const { return load_u32(rdram, addr + kCoderBuffer); }
    uint32_t get(uint32_t field) const { return load_u32(rdram, addr + field); }
    void set(uint32_t field, uint32_t v) const { store_u32(rdram, addr + field, v); }
    // Zero or more is a repeat run of count + 1 bytes, below zero a literal run of -count bytes: 3
    // means four equal bytes, -3 three literal ones.
    int32_t count() const { return load_s32(rdram, addr + kRunCount); }
    void set_count(int32_t v) const { store_s32(rdram, addr + kRunCount, v); }
    // Needs an open run, since it writes through kRunHead; the count must fit a signed byte.
    void write_header(int32_t v) const { store_s8(rdram, get(kRunHead), static_cast<int8_t>(v)); }
    // Only forgets the run. When encoding, its header must be written before this.
    void close() const { set(kRunHead, 0); }
};

// Opens a new run for e at pos (reserving its header); 0 when the buffer has no room for header and byte.
uint32_t new_run(const Coder& c, uint32_t pos, uint32_t limit, uint8_t e, bool triple) {
    if (pos == limit) {
        c.close();
        return 0;
    }
    // Both values stand for one byte, the one stored below: 0 starts a repeat run, -1 a literal
    // run.
    c.set_count(triple ? 0 : -1);
    c.set(kRunHead, pos);
    pos++;
    // The position is saved only at the end, so a header without room for its byte takes no space
    // in the buffer.
    if (pos == limit) {
        c.close();
        return 0;
    }
    store_u8(c.rdram, pos, e);
    c.set(kRunByte, pos);
    store_u32(c.rdram, c.buffer() + kBufPos, pos + 1);
    return 1;
}

// Codes the oldest byte of the window, not x: each byte is coded two calls after it came in, and
// the last two wait there until more follow. Returns 0 when the buffer is full.
uint32_t put(uint8_t* rdram, CpuContext* ctx, const Coder& c, uint8_t x) {
    uint8_t w[3] = {load_u8(rdram, c.addr + kWindow), load_u8(rdram, c.addr + kWindow + 1), load_u8(rdram, c.addr + kWindow + 2)};
    const uint32_t fill = c.get(kWindowFill);
    if (fill < 3) {
        w[fill] = x;
        store_u8(rdram, c.addr + kWindow + fill, x);
        c.set(kWindowFill, fill + 1);
        // The first two bytes only fill the window; the third makes it complete and is followed by
        // the first coding step.
        if (fill + 1 < 3) return 1;
    } else {
        w[0] = w[1];
        w[1] = w[2];
        w[2] = x;
        for (uint32_t i = 0; i < 3; i++) store_u8(rdram, c.addr + kWindow + i, w[i]);
    }
    const uint8_t e = w[0];
    // Only three equal bytes in a row start a repeat run, so a pair stays inside a literal run.
    const bool triple = w[0] == w[1] && w[1] == w[2];
    const uint32_t buffer = c.buffer();
    uint32_t pos = load_u32(rdram, buffer + kBufPos);
    const uint32_t limit = load_u32(rdram, buffer + kBufLimit);

    if (c.get(kRunHead) != 0) {
        const int32_t count = c.count();
        if (count >= 0) {
            // A longer repeat needs no new data byte, so this path works even in a full buffer.
            if (e == load_u8(rdram, c.get(kRunByte))) {
                // 127 stands for 128 bytes, the most a header can hold; the next byte opens a new
                // run even if it is equal.
                if (count + 1 == 127) {
                    c.write_header(127);
                    c.set_count(127);
                    c.close();
                } else {
                    c.set_count(count + 1);
                }
                return 1;
            }
            // The run ends with its count as header: four A bytes count 0, 1, 2, 3, and the B
            // after them writes 3 and goes on to new_run.
            c.write_header(count);
        } else {
            if (pos == limit) {
                c.write_header(count);
                c.close();
                return 0;
            }
            if (!triple) {
                c.set_count(count - 1);
                store_u8(rdram, pos, e);
                c.set(kRunByte, pos);
                pos++;
                // -128 is the lowest signed byte, so the literal run is finished here.
                if (count - 1 == -128) {
                    set_arg(rdram, ctx, 0, kLongLiteralText);
                    set_arg(rdram, ctx, 1, static_cast<uint32_t>(count - 1));
                    shell::debug_print(rdram, ctx);
                    c.write_header(-128);
                    c.close();
                }
                store_u32(rdram, buffer + kBufPos, pos);
                return 1;
            }
            // Three equal bytes lie ahead: the literal run ends before e, and new_run starts a
            // repeat run with it.
            c.write_header(count);
        }
    }
    return new_run(c, pos, limit, e, triple);
}

// Playback: every end test is "at or past the end", and a literal run never reads past it, so that a
// damaged recording cannot lead the decoder across game memory.
uint32_t get(uint8_t* rdram, const Coder& c, uint32_t out) {
    const uint32_t buffer = c.buffer();
    uint32_t pos = load_u32(rdram, buffer + kBufPos);
    const uint32_t end = load_u32(rdram, buffer + kBufEnd);
    if (c.get(kRunHead) == 0) {
        if (pos >= end) {
            c.close();
            return 0;
        }
        const int8_t h = recomp::load_s8(rdram, pos);
        // The header's address marks the run as open for the calls that follow.
        c.set(kRunHead, pos);
        pos++;
        c.set_count(h);
        if (h >= 0) {
            // The saved position still points at the header, so later calls meet the same end and
            // return 0 again.
            if (pos >= end) {
                c.close();
                return 0;
            }
            // A repeat run keeps the address of its single data byte and moves past it at once; a
            // literal run leaves the position on its first byte.
            c.set(kRunByte, pos);
            pos++;
        }
    }
    uint8_t byte;
    const int32_t count = c.count();
    if (count >= 0) {
        byte = load_u8(rdram, c.get(kRunByte));
        // The count is tested before it is lowered, so header 3 gives bytes at 3, 2, 1 and 0: four
        // in all.
        if (count == 0) {
            c.close();
        } else {
            c.set_count(count - 1);
        }
    } else {
        if (pos >= end) {
            c.close();
            return 0;
        }
        byte = load_u8(rdram, pos);
        pos++;
        // -1 is the last literal byte; after it the next call reads a new header.
        if (count == -1) {
            c.set_count(0);
            c.close();
        } else {
            c.set_count(count + 1);
        }
    }
    store_u32(rdram, buffer + kBufPos, pos);
    store_u8(rdram, out, byte);
    return 1;
}

}  // namespace

void demo_rle_put(uint8_t* rdram, CpuContext* ctx) {
    const Coder c{rdram, arg_word(rdram, ctx, 0)};
    const uint8_t x = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    return_s32(ctx, static_cast<int32_t>(put(rdram, ctx, c, x)));
}

void demo_rle_get(uint8_t* rdram, CpuContext* ctx) {
    const Coder c{rdram, arg_word(rdram, ctx, 0)};
    return_s32(ctx, static_cast<int32_t>(get(rdram, c, arg_word(rdram, ctx, 1))));
}

void demo_close_run(uint8_t* rdram, CpuContext* ctx) {
    const Coder c{rdram, arg_word(rdram, ctx, 0)};
    // The header is written but the run stays open, so coding can go on and write it again later.
    // Bytes still in the window are not included.
    if (c.get(kRunHead) != 0) c.write_header(c.count());
}

void demo_close_coder_pair(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pair = arg_word(rdram, ctx, 0);
    // demo_close_run takes its coder from argument 0, which is why the pair's address is read
    // first.
    set_arg(rdram, ctx, 0, pair + kRaceCoder);
    demo_close_run(rdram, ctx);
    set_arg(rdram, ctx, 0, pair + kStickCoder);
    demo_close_run(rdram, ctx);
}

// Neither the buffer's position nor an open run is touched.
void demo_coder_attach(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + kCoderBuffer, arg_word(rdram, ctx, 1));
}

void demo_coder_pair_attach(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pair = arg_word(rdram, ctx, 0), buffer = arg_word(rdram, ctx, 1);
    // Both coders share one buffer and its position, so their runs interleave: playback must call
    // them in the same order as recording did.
    store_u32(rdram, pair + kStickCoder + kCoderBuffer, buffer);
    store_u32(rdram, pair + kRaceCoder + kCoderBuffer, buffer);
}

void demo_coder_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t coder = arg_word(rdram, ctx, 0);
    // The run count and the window's bytes may keep old values: they are set again before use once
    // no run is open and the fill is 0. The buffer stays attached.
    store_u32(rdram, coder + kRunHead, 0);
    store_u32(rdram, coder + kRunByte, 0);
    store_u32(rdram, coder + kWindowFill, 0);
}

void demo_coder_pair_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pair = arg_word(rdram, ctx, 0);
    for (uint32_t coder : {pair + kStickCoder, pair + kRaceCoder}) {
        set_arg(rdram, ctx, 0, coder);
        demo_coder_reset(rdram, ctx);
    }
}

}  // namespace zrv::game
