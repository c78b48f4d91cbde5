/*
 * Formats printf-style text for game code, working entirely on game memory. format_to_buffer lays
 * the variadic words out as one list and starts format_engine, which delivers plain text directly
 * and parses each '%' specification into a FormatSpec on the game stack. format_field then takes
 * the argument and describes the result as a prefix, two text parts and runs of zeros, which the
 * engine pads and hands to an output routine called by address. Both advance the same argument
 * pointer word, and the running character count lives in the FormatSpec, where %n can read it.
 */
#include "game/sdk/format_engine.h"

#include <algorithm>

#include "game/console_arith.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/sdk/format_numbers.h"
#include "game/sdk/format_record.h"
#include "game/sdk/sdk_mem_string.h"

namespace zrv::game {

namespace {

namespace fs = format_spec;

// Game data read by the engine.
constexpr uint32_t kSpaces = 0x80099F30;          // at least 32 spaces
constexpr uint32_t kZeros = 0x80099F54;           // at least 32 '0' characters
constexpr uint32_t kQualifierChars = 0x800A1AD0;  // zero-terminated
// Position links this string to kFlagBits: a match at kFlagChars + 2 selects the word at kFlagBits
// + 8.
constexpr uint32_t kFlagChars = 0x800A1AD4;       // zero-terminated, five characters
constexpr uint32_t kFlagBits = 0x800A1ADC;        // u32 per flag character
// Must not exceed the length of the kSpaces and kZeros strings, because a fill delivers this many
// characters straight from them.
constexpr uint32_t kFillPiece = 32;
// Game address of format_out_to_buffer; it must agree with the entry in the function table at the
// end.
constexpr uint32_t kFormatOutToBuffer = 0x80074250;

// The engine's frame: outgoing area, FormatSpec, 44-byte text buffer, the argument pointer word.
constexpr uint32_t kEngineSpec = 16;
constexpr uint32_t kEngineTextBuffer = kEngineSpec + fs::kSize;
constexpr uint32_t kEngineArgPointer = kEngineTextBuffer + 44;
constexpr uint32_t kEngineFrameSize = kEngineArgPointer + 8;

// Hands characters to the output routine (called by its game address) and counts them.
class Output {
public:
    Output(uint8_t* rdram, CpuContext* ctx, uint32_t routine, uint32_t dest, FormatSpecRef spec)
        : rdram_(rdram), ctx_(ctx), routine_(routine), dest_(dest), spec_(spec) {}

    // False once the routine has answered 0: the formatting stops there.
    bool deliver(uint32_t chars, int32_t n) {
        // The routine receives the current destination, the characters and their number, and
        // answers with the destination for the next piece.
        set_arg(rdram_, ctx_, 0, dest_);
        set_arg(rdram_, ctx_, 1, chars);
        set_arg(rdram_, ctx_, 2, static_cast<uint32_t>(n));
        call_by_address(rdram_, ctx_, routine_);
        const uint32_t next = result_u32(ctx_);
        if (next == 0) return false;
        // Counted only after the routine has accepted the piece, so a refused one does not show in
        // the returned total.
        spec_.set(fs::kCount, add_s32(spec_.get(fs::kCount), n));
        dest_ = next;
        return true;
    }
    // An empty or negative length counts as success without calling the routine.
    bool deliver_if_any(uint32_t chars, int32_t n) { return n <= 0 || deliver(chars, n); }
    // Spaces or zeros from the game's fixed strings, at most 32 per delivery.
    bool fill(uint32_t source, int32_t n) {
        // A length of 70 goes out as 32, 32 and 6; zero or less delivers nothing and succeeds.
        while (n > 0) {
            const int32_t piece = std::min<int32_t>(n, kFillPiece);
            if (!deliver(source, piece)) return false;
            n -= piece;
        }
        return true;
    }

private:
    uint8_t* rdram_;
    CpuContext* ctx_;
    uint32_t routine_;
    uint32_t dest_;
    FormatSpecRef spec_;
};

// Returns the address of the match, or 0 for none. Callers exclude a zero character first, since a
// search of this kind can match the string's own terminator.
uint32_t find_char(uint8_t* rdram, CpuContext* ctx, uint32_t string, uint8_t c) {
    set_arg(rdram, ctx, 0, string);
    set_arg(rdram, ctx, 1, c);
    str_find_char(rdram, ctx);
    return result_u32(ctx);
}

// Arguments taken through the argument pointer, which lives in game memory and advances in place.
class ArgumentPointer {
public:
    // Keeps only the address of the pointer word, so the engine's object and the one format_field
    // makes stay in step.
    ArgumentPointer(uint8_t* rdram, uint32_t word) : rdram_(rdram), word_(word) {}
    uint32_t take_int() {
        // Rounds up to a word boundary, then steps over one word.
        const uint32_t p = (get() + 3) & ~3u;
        put(p + 4);
        return recomp::load_u32(rdram_, p);
    }
    uint64_t take_long() {
        // A 64-bit argument starts on an 8-byte boundary: from an address ending in 0x14 it is
        // read at 0x18 and the pointer moves to 0x20.
        const uint32_t p = (get() + 7) & ~7u;
        put(p + 8);
        return recomp::load_u64(rdram_, p);
    }
    // The console library's reading of a double, including its rules for misaligned pointers.
    uint64_t take_double() {
        uint32_t p = get();
        uint32_t at;
        if (p & 1) {
            p += 7;
            at = p - 22;
        } else if (p & 2) {
            p += 10;
            at = p - 40;
        } else {
            // The usual case, aligned as in take_long. The branches above first advance the
            // pointer and then read behind it: 0x101 becomes 0x108 and the load is at 0xF2.
            at = (p + 7) & ~7u;
            p = at + 8;
        }
        put(p);
        return recomp::load_u64(rdram_, at);
    }

private:
    uint32_t get() const { return recomp::load_u32(rdram_, word_); }
    void put(uint32_t p) { recomp::store_u32(rdram_, word_, p); }
    uint8_t* rdram_;
    uint32_t word_;
};

// Returns 0 when there are no digits and leaves pos on the first character that is not one.
// "12345" gives 1234: at 123 another digit is still taken, at 1234 the last is only skipped.
int32_t read_number(uint8_t* rdram, uint32_t& pos) {
    // Digits accumulate only while the value is below 999; further digits are skipped.
    int32_t v = 0;
    for (uint8_t c; (c = recomp::load_u8(rdram, pos)) >= '0' && c <= '9'; pos++) {
        if (v < 999) v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

void format_out_to_buffer(uint8_t* rdram, CpuContext* ctx) {
    // Both values are read before mem_copy runs, since the call may change the registers. The sum
    // is the address just past the copy, which Output uses as the next destination.
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t count = arg_word(rdram, ctx, 2);
    mem_copy(rdram, ctx);  // same arguments: a0 dst, a1 chars, a2 count
    return_u32_sign_extended(ctx, dst + count);
}

// Prints into a buffer and ends it with a zero. The caller provides room for the whole text plus
// that terminator, as no size is passed.
void format_to_buffer(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t buffer = arg_word(rdram, ctx, 0);
    const uint32_t format = arg_word(rdram, ctx, 1);
    // a1..a3 go to their home slots in the caller's area, so that the variadic words form one list
    // from a2's slot on into the caller's stack arguments.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    for (unsigned n = 1; n < 4; n++) recomp::store_u32(rdram, sp + 4 * n, arg_word(rdram, ctx, n));
    int32_t n;
    {
        GameStackFrame frame(ctx, outgoing_area_size(4));
        set_arg(rdram, ctx, 0, kFormatOutToBuffer);
        set_arg(rdram, ctx, 1, buffer);
        set_arg(rdram, ctx, 2, format);
        set_arg(rdram, ctx, 3, sp + 8);
        format_engine(rdram, ctx);
        n = result_s32(ctx);
    }
    // The engine never delivers the terminator. For "%d" with 42 it returns 2 and the zero goes to
    // buffer + 2.
    if (n >= 0) recomp::store_u8(rdram, buffer + static_cast<uint32_t>(n), 0);
    return_s32(ctx, n);
}

// Alternates between plain runs and specifications until the format ends or the routine answers 0.
// Either way the result is the number of characters delivered so far.
void format_engine(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t routine = arg_word(rdram, ctx, 0);
    const uint32_t dest = arg_word(rdram, ctx, 1);
    uint32_t pos = arg_word(rdram, ctx, 2);
    const uint32_t args = arg_word(rdram, ctx, 3);
    // r16 is reused below to pass the spec to format_field, so the caller's value has to be
    // restored on return.
    SavedRegisters saved(ctx);
    GameStackFrame frame(ctx, kEngineFrameSize);
    const FormatSpecRef spec(rdram, frame.at(kEngineSpec));
    const uint32_t text_buffer = frame.at(kEngineTextBuffer);
    const uint32_t arg_pointer = frame.at(kEngineArgPointer);
    recomp::store_u32(rdram, arg_pointer, args);
    ArgumentPointer argp(rdram, arg_pointer);
    Output out(rdram, ctx, routine, dest, spec);
    spec.set(fs::kCount, 0);
    auto finish = [&] { return_s32(ctx, spec.get(fs::kCount)); };

    for (;;) {
        // The plain run up to the next '%' or the end.
        uint32_t end = pos;
        uint8_t c;
        while ((c = recomp::load_u8(rdram, end)) != 0 && c != '%') end++;
        // Plain text goes out directly from the format string. The end test comes after it, so a
        // last run without any '%' is still delivered.
        if (end != pos && !out.deliver(pos, static_cast<int32_t>(end - pos))) return finish();
        if (c == 0) return finish();
        pos = end + 1;

        // A format that ends inside a specification stops at its terminator.
        uint32_t flags = 0;
        // Flags may come in any order, and a repeated one changes nothing because the bits are
        // combined with OR.
        while ((c = recomp::load_u8(rdram, pos)) != 0) {
            const uint32_t found = find_char(rdram, ctx, kFlagChars, c);
            if (found == 0) break;
            flags |= recomp::load_u32(rdram, kFlagBits + 4 * (found - kFlagChars));
            pos++;
        }
        int32_t width;
        if (recomp::load_u8(rdram, pos) == '*') {
            width = static_cast<int32_t>(argp.take_int());
            // A negative width from the argument list means left alignment: -8 acts as the '-'
            // flag with width 8.
            if (width < 0) {
                flags |= fs::kFlagLeft;
                width = neg_s32(width);  // INT_MIN stays itself, as on the console
            }
            pos++;
        } else {
            width = read_number(rdram, pos);
        }
        // -1 stands for no precision, which differs from a bare '.', where read_number yields 0.
        int32_t precision = -1;
        if (recomp::load_u8(rdram, pos) == '.') {
            pos++;
            if (recomp::load_u8(rdram, pos) == '*') {
                precision = static_cast<int32_t>(argp.take_int());
                pos++;
            } else {
                precision = read_number(rdram, pos);
            }
        }
        uint8_t qualifier = 0;
        c = recomp::load_u8(rdram, pos);
        if (c != 0 && find_char(rdram, ctx, kQualifierChars, c) != 0) {
            qualifier = c;
            pos++;
            if (c == 'l' && recomp::load_u8(rdram, pos) == 'l') {
                // "ll" is folded into 'L', the one qualifier for which format_field reads a 64-bit
                // integer.
                qualifier = 'L';
                pos++;
            }
        }
        const uint8_t conversion = recomp::load_u8(rdram, pos);
        if (conversion == 0) return finish();
        pos++;
        recomp::store_u32(rdram, spec.addr() + fs::kFlags, flags);
        spec.set(fs::kWidth, width);
        spec.set(fs::kPrecision, precision);
        spec.set_qualifier(qualifier);

        // format_field expects the spec address in r16 rather than in an argument register.
        ctx->r16 = recomp::sign_extend(spec.addr());
        set_arg(rdram, ctx, 1, conversion);
        set_arg(rdram, ctx, 2, arg_pointer);
        set_arg(rdram, ctx, 3, text_buffer);
        format_field(rdram, ctx);

        // What remains is the padding. "%8.3s" with "hello" has a text length of 3, leaving 5
        // spaces; a field wider than its width leaves a negative value, which fill ignores.
        for (uint32_t field : fs::kCounts) width = sub_s32(width, spec.get(field));
        flags = spec.flags();
        if (!(flags & fs::kFlagLeft) && !out.fill(kSpaces, width)) return finish();
        const uint32_t text = spec.text();
        const int32_t part1 = spec.get(fs::kPart1Len);
        // The pieces leave in print order, and the first refused one ends the formatting. The
        // prefix always lies in the text buffer, while the text may be elsewhere, as with %s. Part
        // 2 directly follows part 1 in memory.
        if (!out.deliver_if_any(text_buffer, spec.get(fs::kPrefixLen)) ||
            !out.fill(kZeros, spec.get(fs::kZerosAfterPrefix)) ||
            !out.deliver_if_any(text, part1) ||
            !out.fill(kZeros, spec.get(fs::kZerosAfterPart1)) ||
            !out.deliver_if_any(text + static_cast<uint32_t>(part1), spec.get(fs::kPart2Len)) ||
            !out.fill(kZeros, spec.get(fs::kZerosAfterPart2))) {
            return finish();
        }
        if ((flags & fs::kFlagLeft) && !out.fill(kSpaces, width)) return finish();
    }
}

// Converts one argument into lengths and a text address in the spec; it delivers nothing itself.
void format_field(uint8_t* rdram, CpuContext* ctx) {
    const FormatSpecRef spec(rdram, static_cast<uint32_t>(ctx->r16));
    const uint8_t conversion = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    ArgumentPointer argp(rdram, arg_word(rdram, ctx, 2));
    const uint32_t buffer = arg_word(rdram, ctx, 3);
    GameStackFrame frame(ctx, outgoing_area_size(4));
    // The same spec serves every field, so lengths left by the previous one must be cleared.
    for (uint32_t field : fs::kCounts) spec.set(field, 0);
    const uint8_t qualifier = spec.qualifier();
    const uint32_t flags = spec.flags();

    // Adds to the start of the text buffer. The prefix has to be complete before convert runs,
    // because that places the text right after it.
    auto add_prefix = [&](uint8_t ch) {
        const int32_t n = spec.get(fs::kPrefixLen);
        recomp::store_u8(rdram, buffer + static_cast<uint32_t>(n), ch);
        spec.set(fs::kPrefixLen, n + 1);
    };
    auto sign_prefix = [&](bool negative) {
        if (negative) {
            // At most one sign character is added, and '+' wins over a space when both flags are
            // set.
            add_prefix('-');
        } else if (flags & fs::kFlagPlus) {
            add_prefix('+');
        } else if (flags & fs::kFlagSpace) {
            add_prefix(' ');
        }
    };
    auto convert = [&](recomp::recomp_func_t* converter, uint8_t as) {
        spec.set_text(buffer + static_cast<uint32_t>(spec.get(fs::kPrefixLen)));
        set_arg(rdram, ctx, 0, spec.addr());
        set_arg(rdram, ctx, 1, as);
        converter(rdram, ctx);
    };

    switch (conversion) {
        case 'd':
        case 'i': {
            int64_t v = qualifier == 'L' ? static_cast<int64_t>(argp.take_long())
                                         : static_cast<int64_t>(static_cast<int32_t>(argp.take_int()));
            // Only the low 16 bits count, with their sign: 0x18000 becomes -32768.
            if (qualifier == 'h') v = static_cast<int16_t>(v);
            spec.set_value(static_cast<uint64_t>(v));
            sign_prefix(v < 0);
            convert(format_integer, conversion);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v = qualifier == 'L' ? argp.take_long() : argp.take_int();
            // Keeps the low 16 bits without a sign, so 65537 prints as 1.
            if (qualifier == 'h') v &= 0xFFFF;
            spec.set_value(v);
            if (flags & fs::kFlagAlternate) {
                // The alternate form puts "0" before octal digits and "0x" or "0X" before
                // hexadecimal ones, following the case of the conversion.
                add_prefix('0');
                if (conversion == 'x' || conversion == 'X') add_prefix(conversion);
            }
            convert(format_integer, conversion);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t bits = argp.take_double();
            spec.set_value(bits);
            // The sign comes from the top bit, not a comparison, so negative zero gets a '-' too.
            sign_prefix((bits >> 63) != 0);
            convert(format_float, conversion);
            break;
        }
        case 'c':
            // The character is stored as a one-byte prefix, so even a zero character is counted
            // and delivered.
            add_prefix(static_cast<uint8_t>(argp.take_int()));
            break;
        case 's': {
            const uint32_t s = argp.take_int();
            // The text points at the argument string itself, so its length is not tied to the
            // 44-byte buffer.
            spec.set_text(s);
            set_arg(rdram, ctx, 0, s);
            str_length(rdram, ctx);
            int32_t len = result_s32(ctx);
            const int32_t precision = spec.get(fs::kPrecision);
            // Precision can only shorten the string; a negative one leaves the full length.
            if (precision >= 0 && precision < len) len = precision;
            spec.set(fs::kPart1Len, len);
            break;
        }
        case 'p':
            spec.set_value(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(argp.take_int()))));
            convert(format_integer, 'x');
            break;
        case 'n': {
            const uint32_t target = argp.take_int();
            // The count covers everything delivered before this field, so "ab%n" stores 2.
            const int32_t count = spec.get(fs::kCount);
            if (qualifier == 'h') {
                recomp::store_u16(rdram, target, static_cast<uint16_t>(count));
            } else if (qualifier == 'L') {
                // The console is big-endian: the high word of the 64-bit result comes first and
                // the count goes into the second.
                recomp::store_u32(rdram, target, 0);
                recomp::store_s32(rdram, target + 4, count);
            } else {
                recomp::store_s32(rdram, target, count);
            }
            break;
        }
        default:  // '%' and every character without a conversion of its own print themselves
            // Sent as a prefix, the character still obeys the width: "%5%" gives four spaces and a
            // '%'.
            add_prefix(conversion);
            break;
    }
}

namespace {
const GameFunction kFormatEngineFunctions[] = {
    {0x80074250, format_out_to_buffer},
    {0x80074274, format_to_buffer},
    {0x80079BE0, format_field},
    {0x8007A250, format_engine},
};
}  // namespace

FunctionList format_engine_functions() { return kFormatEngineFunctions; }

}  // namespace zrv::game
