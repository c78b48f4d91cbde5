#pragma once
// Game memory as the RDP reaches it: 24-bit addresses, checked against the view's size, words in
// host order (bytes at A ^ 3, halfwords at A ^ 2), and the hidden ninth bits beside them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace rdp {

// The console's write buffer of 16 bytes, by address mod 16, that an 8-bit image's pixels pass
// through, as far as it outlives a line: the ninth bit each of its eight halfwords last took from
// its odd byte (see ByteLine in pixel_stages.h).
constexpr uint32_t kWriteBufferBytes = 16;
struct WriteBuffer {
    uint8_t bits = 0;  // bit h: the halfword at 2h (mod 16)
    static uint8_t halfword(uint32_t addr) { return static_cast<uint8_t>(1u << ((addr >> 1) & 7)); }
    bool bit(uint32_t addr) const { return (bits & halfword(addr)) != 0; }
    void set(uint32_t addr, bool bit) {
        bits = static_cast<uint8_t>(bit ? bits | halfword(addr) : bits & ~halfword(addr));
    }
    // Each primitive starts with the halfwords at 0 and 8 cleared. Fitted: it explains the even
    // bytes ending copy-mode lines and triangles' lines there (sets 2 and 3), which otherwise took
    // a bit the buffer had kept from an earlier primitive (116 halfwords wrong without it, 4 with
    // the one at 0 alone, 67 with those at 4 and 12 as well).
    void start_primitive() { bits &= static_cast<uint8_t>(~(halfword(0) | halfword(8))); }
    // A fill's bytes [first, last] have their low three bits clear: so has each odd one's ninth bit.
    void take_fill(uint32_t first, uint32_t last) {
        if (first > last) return;
        if (last - first + 1 >= kWriteBufferBytes) {
            bits = 0;
            return;
        }
        for (uint32_t a = first | 1; a <= last; a += 2) set(a, false);
    }
};

struct RdramView {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint8_t* hidden = nullptr;
    uint32_t hidden_size = 0;
    // The renderer's write buffer, in the view the native pass draws through on one thread only;
    // without it an 8-bit line's even bytes written alone keep their ninth bits.
    WriteBuffer* write_buffer = nullptr;
    // Whether one thread alone draws through the view, as the native pass does on one thread: no
    // other thread then writes the hidden bits, and a halfword's are updated without a locked
    // instruction (which holds back the loads after it).
    bool sole_writer = false;

    static uint32_t mask(uint32_t addr) { return addr & 0xFFFFFFu; }
    bool fits(uint32_t addr, uint32_t bytes) const { return addr < size && size - addr >= bytes; }

    uint8_t load8(uint32_t a) const { return fits(a, 1) ? base[a ^ 3] : 0; }
    uint16_t load16(uint32_t a) const {
        uint16_t v = 0;
        if (fits(a, 2)) std::memcpy(&v, base + (a ^ 2), 2);
        return v;
    }
    uint32_t load32(uint32_t a) const {
        uint32_t v = 0;
        if (fits(a, 4)) std::memcpy(&v, base + a, 4);
        return v;
    }
    void store8(uint32_t a, uint8_t v) const {
        if (fits(a, 1)) base[a ^ 3] = v;
    }
    void store16(uint32_t a, uint16_t v) const {
        if (fits(a, 2)) std::memcpy(base + (a ^ 2), &v, 2);
    }
    void store32(uint32_t a, uint32_t v) const {
        if (fits(a, 4)) std::memcpy(base + a, &v, 4);
    }
    // For a caller that has checked with fits() that the halfword lies inside.
    void store16_inside(uint32_t a, uint16_t v) const { std::memcpy(base + (a ^ 2), &v, 2); }
    // Whether the bytes [first, end) and their hidden bits lie inside: a span's loop then reads and
    // writes them through RdramInside, without a check for each.
    bool holds(uint32_t first, uint32_t end) const {
        return first < end && fits(first, end - first) && ((end - 1) >> 3) < hidden_size;
    }

    // Two hidden bits per halfword: byte a / 8, bits ((a / 2) & 3) * 2. Neighbouring pixels of
    // different rows may share a byte and be drawn by different threads, hence the atomic updates.
    uint8_t load_hidden(uint32_t a) const {
        uint32_t i = a >> 3;
        if (i >= hidden_size) return 0;
        return static_cast<uint8_t>((std::atomic_ref<uint8_t>(hidden[i]).load(std::memory_order_relaxed) >>
                                     (((a >> 1) & 3) * 2)) & 3);
    }
    void store_hidden(uint32_t a, uint8_t bits) const { update_hidden(a, 3, bits); }
    // The hidden bits are the ninth bits of the halfword's two bytes: the even byte's is the high
    // one, the odd byte's the low one. An 8-bit pixel writes its own alone.
    void store_ninth_bit(uint32_t a, bool bit) const {
        const uint8_t mask = (a & 1) ? 1 : 2;
        update_hidden(a, mask, bit ? mask : 0);
    }

    // Up to `count` blocks from a on (a a multiple of 8), each its two words `block` (the first in
    // the low half) and its hidden bits `hidden_bits`, while they lie inside; returns how many. For
    // a caller that fills every pixel of the blocks, which no other thread then shares, so that
    // their hidden bytes are plainly written.
    uint32_t fill_blocks(uint32_t a, uint32_t count, uint64_t block, uint8_t hidden_bits) const {
        const uint32_t inside = a < size ? (size - a) / 8 : 0;
        if (count > inside) count = inside;
        // Four blocks a store pair where it can: a fill clears whole lines, and each block alone
        // costs a loop's step.
        uint8_t* p = base + a;
        uint8_t* const end = p + size_t{count} * 8;
        const uint64_t four[4] = {block, block, block, block};
        for (; end - p >= 32; p += 32) std::memcpy(p, four, 32);
        for (; p < end; p += 8) std::memcpy(p, &block, 8);
        const uint32_t first = a >> 3;
        if (first < hidden_size) std::memset(hidden + first, hidden_bits, std::min(count, hidden_size - first));
        return count;
    }

    // Halfword a's hidden bits `bits` (0 .. 3) where its block's byte holds them; and those of
    // `mask` set in block a / 8's byte, the others left: for a caller that sets the bits of several
    // halfwords of a block at once (an update, as other threads may draw its other halfwords).
    static uint8_t hidden_in_block(uint32_t a, uint8_t bits) {
        return static_cast<uint8_t>((bits & 3) << (((a >> 1) & 3) * 2));
    }
    void set_hidden_bits(uint32_t a, uint8_t mask) const {
        const uint32_t i = a >> 3;
        if (i >= hidden_size) return;
        std::atomic_ref<uint8_t> cell(hidden[i]);
        // Most writes find the bits set already (over a clear of whole pixels): no locked update then.
        const uint8_t old = cell.load(std::memory_order_relaxed);
        if ((old & mask) == mask) return;
        if (sole_writer)
            cell.store(static_cast<uint8_t>(old | mask), std::memory_order_relaxed);
        else
            cell.fetch_or(mask, std::memory_order_relaxed);
    }

private:
    // Sets the bits `mask` of the halfword's two to `bits`.
    void update_hidden(uint32_t a, uint8_t mask2, uint8_t bits) const {
        if ((a >> 3) < hidden_size) update_hidden_inside(a, mask2, bits);
    }
    void update_hidden_inside(uint32_t a, uint8_t mask2, uint8_t bits) const {
        update_hidden_bits(hidden, sole_writer, a, mask2, bits);
    }

public:
    // The update itself, for a view that keeps the hidden bits' address and sole_writer as its own.
    static void update_hidden_bits(uint8_t* hidden, bool sole_writer, uint32_t a, uint8_t mask2, uint8_t bits) {
        const unsigned shift = a & 6;  // ((a >> 1) & 3) * 2
        update_hidden_byte(hidden, sole_writer, a >> 3, static_cast<uint8_t>(mask2 << shift),
                           static_cast<uint8_t>((bits & mask2) << shift));
    }
    // Sets the bits `mask` of hidden byte i to those of `want`.
    static void update_hidden_byte(uint8_t* hidden, bool sole_writer, uint32_t i, uint8_t mask, uint8_t want) {
        std::atomic_ref<uint8_t> cell(hidden[i]);
        uint8_t old = cell.load(std::memory_order_relaxed);
        // Most writes leave the bits as they were (fills, depth slopes): no update then.
        if ((old & mask) == want) return;
        if (sole_writer) {
            cell.store(static_cast<uint8_t>((old & ~mask) | want), std::memory_order_relaxed);
            return;
        }
        // Another thread may change the byte's other bits meanwhile: then again, unless it set these.
        while (!cell.compare_exchange_weak(old, static_cast<uint8_t>((old & ~mask) | want), std::memory_order_relaxed) &&
               (old & mask) != want) {
        }
    }
};

// A view whose every address the caller has checked (RdramView::holds): loads and stores as the
// view's, without the check. It keeps the view's addresses as its own, so that a loop holding it
// by value keeps them in registers: through the view, every store to memory (any byte may be any
// object's) made the loop read them again for the next access.
struct RdramInside {
    uint8_t* base;
    uint8_t* hidden;
    bool sole_writer;
    explicit RdramInside(const RdramView& view) : base(view.base), hidden(view.hidden), sole_writer(view.sole_writer) {}
    uint16_t load16(uint32_t a) const {
        uint16_t v;
        std::memcpy(&v, base + (a ^ 2), 2);
        return v;
    }
    uint32_t load32(uint32_t a) const {
        uint32_t v;
        std::memcpy(&v, base + a, 4);
        return v;
    }
    void store16(uint32_t a, uint16_t v) const { std::memcpy(base + (a ^ 2), &v, 2); }
    void store32(uint32_t a, uint32_t v) const { std::memcpy(base + a, &v, 4); }
    uint8_t load_hidden(uint32_t a) const {
        return static_cast<uint8_t>(
            (std::atomic_ref<uint8_t>(hidden[a >> 3]).load(std::memory_order_relaxed) >> (a & 6)) & 3);
    }
    void store_hidden(uint32_t a, uint8_t bits) const { RdramView::update_hidden_bits(hidden, sole_writer, a, 3, bits); }
    // The hidden bits of up to four halfwords from a on (two bits each, a's the lowest): `mask` the
    // bits to set, `bits` their values. They lie in a's block's byte and, past it, the next one's.
    void store_hidden_bits(uint32_t a, uint32_t mask, uint32_t bits) const {
        const unsigned shift = a & 6;
        bits = (bits & mask) << shift;
        mask <<= shift;
        const uint32_t i = a >> 3;
        if (mask & 0xFF)
            RdramView::update_hidden_byte(hidden, sole_writer, i, static_cast<uint8_t>(mask), static_cast<uint8_t>(bits));
        if (mask >> 8)
            RdramView::update_hidden_byte(hidden, sole_writer, i + 1, static_cast<uint8_t>(mask >> 8),
                                          static_cast<uint8_t>(bits >> 8));
    }
};

}  // namespace rdp
