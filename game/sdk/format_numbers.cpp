/*
 * Turns the 64-bit value held in a FormatSpec into digit text plus the counts that lay out the
 * field. Integers are peeled digit by digit from the low end; doubles are scaled by powers of ten,
 * cut into eight-digit groups, rounded as decimal text and passed in s0 to s4 to a layout routine.
 * Padding zeros go into the record's zero counts instead of the text. Several paths read or leave
 * alone counts they don't set, so the caller must fill in the prefix length and clear the other
 * counts before a conversion.
 */
#include "game/sdk/format_numbers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "game/console_arith.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "game/sdk/format_record.h"
#include "game/sdk/sdk_divide.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

namespace {

namespace fs = format_spec;

// Game data read by the converters.
constexpr uint32_t kDigitsLower = 0x80099FD0;   // digit characters 0..15 for every conversion but X
constexpr uint32_t kDigitsUpper = 0x80099FE4;   // for X
constexpr uint32_t kPowersOfTen = 0x800A1C50;   // f64 entry i = 10^(2^i)
constexpr uint32_t kGroupMultiplier = 0x800A1CA8;  // f64 10^8
constexpr uint32_t kNanText = 0x800A1C98;       // 3 characters
constexpr uint32_t kInfinityText = 0x800A1C9C;  // 3 characters
constexpr uint32_t kZeroDigit = 0x800A1CA0;     // one-digit string for "no significant digit left"

// format_integer's frame: outgoing area of divide_long_long, its QuotRem64, the 24-digit buffer.
constexpr uint32_t kIntegerQuotRem = outgoing_area_size(6);
constexpr uint32_t kIntegerDigits = kIntegerQuotRem + kQuotRem64Size;
constexpr uint32_t kIntegerDigitCount = 24;
constexpr uint32_t kIntegerFrameSize = kIntegerDigits + kIntegerDigitCount;

// format_float's frame: outgoing area, the QuotRem32 of divide_long, the 32-byte digit buffer.
constexpr uint32_t kFloatQuotRem = outgoing_area_size(3);
constexpr uint32_t kFloatDigits = kFloatQuotRem + kQuotRem32Size;
constexpr uint32_t kFloatFrameSize = kFloatDigits + 32;

// Each 64-bit argument takes two argument words, so a starts at word 0 and b at word 2.
uint64_t call_u64(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, uint64_t a, uint64_t b) {
    set_arg_u64(rdram, ctx, 0, a);
    set_arg_u64(rdram, ctx, 2, b);
    fn(rdram, ctx);
    return result_u64(ctx);
}

bool is_general(uint8_t conversion) { return conversion == 'g' || conversion == 'G'; }

// Characters appended to the FormatSpec's text buffer.
class TextWriter {
public:
    TextWriter(uint8_t* rdram, uint32_t at) : rdram_(rdram), at_(at) {}
    void put(uint8_t c) { recomp::store_u8(rdram_, at_ + len_++, c); }
    void copy(uint32_t from, int32_t n) {
        for (int32_t i = 0; i < n; i++) put(recomp::load_u8(rdram_, from + static_cast<uint32_t>(i)));
    }
    int32_t length() const { return static_cast<int32_t>(len_); }

private:
    uint8_t* rdram_;
    uint32_t at_;
    // Both the length so far and the offset of the next character.
    uint32_t len_ = 0;
};

}  // namespace

// Digits are written backwards from the end of a frame buffer, so no reversal is needed, then
// copied to the record's text. Only the magnitude is converted; a minus sign has to be in the
// prefix already.
void format_integer(uint8_t* rdram, CpuContext* ctx) {
    const FormatSpecRef spec(rdram, arg_word(rdram, ctx, 0));
    const uint8_t conversion = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    GameStackFrame frame(ctx, kIntegerFrameSize);
    const uint32_t digits = conversion == 'X' ? kDigitsUpper : kDigitsLower;
    const uint64_t base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const int32_t precision = spec.get(fs::kPrecision);

    uint64_t value = spec.value();
    // Negating as unsigned keeps the most negative value valid: it becomes 2^63.
    if ((conversion == 'd' || conversion == 'i') && static_cast<int64_t>(value) < 0) value = 0 - value;
    const uint32_t end = frame.at(kIntegerDigits + kIntegerDigitCount);
    uint32_t first = end;
    // Zero with precision 0 produces no digit at all, so the count stays 0.
    if (value != 0 || precision != 0) {
        // The first digit uses unsigned remainder and division because the top bit may be set.
        // Dividing by at least 8 leaves a quotient below 2^61, which the signed division in the
        // loop handles correctly.
        const uint64_t digit = call_u64(rdram, ctx, n64os::__ull_rem_recomp, value, base);
        recomp::store_u8(rdram, --first, recomp::load_u8(rdram, digits + static_cast<uint32_t>(digit)));
    }
    value = call_u64(rdram, ctx, n64os::__ull_div_recomp, value, base);
    const uint32_t quot_rem = frame.at(kIntegerQuotRem);
    // The longest case, 2^64 - 1 in octal, takes 22 digits, so the 24-digit buffer holds any
    // value.
    while (static_cast<int64_t>(value) > 0 && first > frame.at(kIntegerDigits)) {
        set_arg(rdram, ctx, 0, quot_rem);
        set_arg_u64(rdram, ctx, 2, value);
        set_arg_u64(rdram, ctx, 4, base);
        divide_long_long(rdram, ctx);
        const uint64_t remainder = recomp::load_u64(rdram, quot_rem + 8);
        recomp::store_u8(rdram, --first, recomp::load_u8(rdram, digits + static_cast<uint32_t>(remainder)));
        value = recomp::load_u64(rdram, quot_rem);
    }
    spec.set_value(value);

    const int32_t count = static_cast<int32_t>(end - first);
    spec.set(fs::kPart1Len, count);
    set_arg(rdram, ctx, 0, spec.text());
    set_arg(rdram, ctx, 1, first);
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(count));
    mem_copy(rdram, ctx);
    // A precision is a minimum digit count: 42 with precision 5 has count 2 and gets 3 zeros.
    if (count < precision) spec.set(fs::kZerosAfterPrefix, precision - count);
    // Zero padding applies only when no precision was given and left-justification is off. With
    // width 6, a one-character prefix and 42, n is 6 - 1 - 0 - 2 = 3, giving -00042.
    if (precision < 0 && (spec.flags() & (fs::kFlagLeft | fs::kFlagZeroPad)) == fs::kFlagZeroPad) {
        const int32_t n = spec.get(fs::kWidth) - spec.get(fs::kPrefixLen) - spec.get(fs::kZerosAfterPrefix) - count;
        if (n > 0) spec.set(fs::kZerosAfterPrefix, spec.get(fs::kZerosAfterPrefix) + n);
    }
}

// Reduces the double to a digit string, its digit count and the decimal exponent x of its first
// digit, then leaves all placement to format_float_digits. Infinity and NaN finish here as three
// fixed characters, so they never get zero padding.
void format_float(uint8_t* rdram, CpuContext* ctx) {
    const FormatSpecRef spec(rdram, arg_word(rdram, ctx, 0));
    const uint8_t conversion = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    // s0 to s4 carry the arguments of format_float_digits below, and the calling convention
    // requires their old values to survive for the caller.
    SavedRegisters saved(ctx);
    GameStackFrame frame(ctx, kFloatFrameSize);

    int32_t precision = spec.get(fs::kPrecision);
    if (precision < 0) {
        precision = 6;
    } else if (precision == 0 && is_general(conversion)) {
        precision = 1;
    }
    // Stored back because format_float_digits reads the precision from the record.
    spec.set(fs::kPrecision, precision);

    const uint64_t bits = spec.value();
    const uint32_t high = static_cast<uint32_t>(bits >> 32);
    const uint32_t exponent_field = (high >> 20) & 0x7FF;
    if (exponent_field == 0x7FF) {
        const bool infinity = (high & 0xFFFFF) == 0 && static_cast<uint32_t>(bits) == 0;
        TextWriter text(rdram, spec.text());
        text.copy(infinity ? kInfinityText : kNanText, 3);
        spec.set(fs::kPart1Len, 3);
        return;
    }

    const uint32_t buffer = frame.at(kFloatDigits);
    uint32_t first = buffer;
    int32_t x = 0;
    int32_t nsig = 0;
    // An exponent field of 0 means zero or a denormal; both skip digit generation, keep nsig at 0
    // and print as zero.
    if (exponent_field != 0) {
        // Scratch left in the record's high halfword: sign, top mantissa bits, the exponent of 1.0.
        recomp::store_u16(rdram, spec.addr() + fs::kValue, static_cast<uint16_t>(((high >> 16) & 0x800F) | 0x3FF0));
        // The magnitude lies from 2^(e2-1) up to, but not including, 2^e2.
        const int32_t e2 = static_cast<int32_t>(exponent_field) - 1022;
        double d = std::fabs(std::bit_cast<double>(bits));
        // 30103/100000 approximates log10(2), so x estimates the decimal exponent less 4. Scaling
        // by a multiple of four then leaves at most eight integer digits: 1234.5 has e2 = 11 and x
        // = 3 - 4 = -1, which becomes n = 4 and d = 12345000.
        x = 30103 * e2 / 100000 - 4;
        if (x < 0) {
            const int32_t n = (3 - x) & ~3;
            x = -n;
            for (uint32_t i = 0; (n >> i) != 0; i++) {
                // Each set bit of n selects one table power; n = 4 uses only entry 2, 10^4.
                if (n & (1 << i)) d = d * recomp::load_f64(rdram, kPowersOfTen + 8 * i);
            }
        } else if (x > 0) {
            const int32_t n = x & 0x7FFC;
            x = n;
            // The powers are gathered in f first, so d goes through a single division.
            double f = 1.0;
            for (uint32_t i = 0; (n >> i) != 0; i++) {
                if (n & (1 << i)) f = f * recomp::load_f64(rdram, kPowersOfTen + 8 * i);
            }
            d = d / f;
        }

        // Digits in groups of eight, one 32-bit integer per group.
        // A precision near INT_MAX wraps these sums as on the console.
        int32_t g = add_s32(precision, conversion == 'f' ? x + 10 : 6);
        // With this cap g runs 19, 11, 3, -5, so at most three groups are made: 24 digits and the
        // leading '0' fit the 32-byte buffer.
        if (g > 19) g = 19;
        // A spare leading zero gives rounding a place to carry into.
        recomp::store_u8(rdram, buffer, '0');
        uint32_t pos = buffer + 1;
        const uint32_t quot_rem = frame.at(kFloatQuotRem);
        if (g > 0) {
            while (d > 0.0) {
                int32_t k = trunc_to_s32(d);
                g -= 8;
                // The fraction moves up to become the next eight digits, but only when another
                // group is wanted.
                if (g > 0) d = (d - k) * recomp::load_f64(rdram, kGroupMultiplier);
                // Filling all eight places from the right keeps the zeros inside a group.
                for (int j = 7; j >= 0; j--) {
                    set_arg(rdram, ctx, 0, quot_rem);
                    set_arg(rdram, ctx, 1, static_cast<uint32_t>(k));
                    set_arg(rdram, ctx, 2, 10);
                    divide_long(rdram, ctx);
                    recomp::store_u8(rdram, pos + j, static_cast<uint8_t>('0' + recomp::load_s32(rdram, quot_rem + 4)));
                    k = recomp::load_s32(rdram, quot_rem);
                }
                pos += 8;
                // Once g is used up, d still holds the old group, so the loop has to end here and
                // not at its own test.
                if (!(g > 0 && d > 0.0)) break;
            }
        }
        int32_t ndig = static_cast<int32_t>(pos - buffer - 1);
        // The first of eight digits weighs 10^7, and every leading zero removed lowers x by one.
        // For 1234.5 that is -4 + 7 = 3 with nothing to strip.
        x += 7;
        first = buffer + 1;
        while (ndig > 0 && recomp::load_u8(rdram, first) == '0') {
            first++;
            ndig--;
            x--;
        }

        // Digits to keep: the integer digits plus the precision for f, one plus the precision for
        // e, and the precision itself for g. 1234.5 as f with precision 2 asks for 2 + 4 = 6.
        nsig = add_s32(precision, conversion == 'f' ? x + 1 : (conversion == 'e' || conversion == 'E') ? 1 : 0);
        if (nsig > ndig) nsig = ndig;
        if (nsig > 0) {
            // Decimal rounding of the digit string: halves go up, trailing zeros (or nines) come off.
            const uint8_t drop = nsig < ndig && recomp::load_u8(rdram, first + nsig) >= '5' ? '9' : '0';
            while (first + nsig - 1 >= buffer && recomp::load_u8(rdram, first + nsig - 1) == drop) nsig--;
            // The nines are already gone, so the digit before them can take 1 without a further
            // carry.
            if (drop == '9') {
                const uint32_t last = first + nsig - 1;
                recomp::store_u8(rdram, last, static_cast<uint8_t>(recomp::load_u8(rdram, last) + 1));
                // All kept digits were nines and the increment fell on the zero before them. 9.998
                // with precision 2 keeps 999, which becomes a single 1 with x raised from 0 to 1,
                // and prints as 10.00.
                if (nsig - 1 < 0) {
                    first--;
                    nsig = 1;
                    x++;
                }
            }
        }
    }

    ctx->r16 = recomp::sign_extend(spec.addr());
    ctx->r17 = recomp::sign_extend(first);
    ctx->r18 = recomp::sign_extend(static_cast<uint32_t>(static_cast<int16_t>(x)));
    ctx->r19 = recomp::sign_extend(static_cast<uint32_t>(static_cast<int16_t>(nsig)));
    ctx->r20 = conversion;
    format_float_digits(rdram, ctx);
}

// Splits the number so that every run of zeros falls between parts; part 2 has to follow part 1
// directly in the text, as its start is found from the part 1 length.
void format_float_digits(uint8_t* rdram, CpuContext* ctx) {
    const FormatSpecRef spec(rdram, static_cast<uint32_t>(ctx->r16));
    uint32_t digits = static_cast<uint32_t>(ctx->r17);
    int32_t x = static_cast<int16_t>(ctx->r18);
    int32_t nsig = static_cast<int16_t>(ctx->r19);
    uint8_t conversion = static_cast<uint8_t>(ctx->r20);
    int32_t precision = spec.get(fs::kPrecision);
    const uint32_t flags = spec.flags();
    const bool alternate = (flags & fs::kFlagAlternate) != 0;
    TextWriter text(rdram, spec.text());

    if (nsig <= 0) {
        digits = kZeroDigit;
        nsig = 1;
    }
    // For g the exponent picks the form: with precision 6, x = 3 is written plainly and x = 6 with
    // an exponent.
    if (conversion == 'f' || (is_general(conversion) && -4 <= x && x < precision)) {
        x = x + 1;  // digits before the point
        if (is_general(conversion)) {
            if (!alternate && precision > nsig) precision = nsig;
            // The precision of g counts significant digits, so those before the point come off:
            // 1234.5 has 5 digits, 4 of them before the point, leaving 1.
            precision = sub_s32(precision, x);
            if (precision < 0) precision = 0;
        }
        if (x <= 0) {
            text.put('0');
            if (precision > 0 || alternate) text.put('.');
            spec.set(fs::kPart1Len, text.length());
            // Limits the zeros after the point to the precision. 0.05 as f with precision 3 gives
            // "0.", one zero, "5" and one more zero: 0.050.
            if (precision < -x) x = -precision;
            spec.set(fs::kZerosAfterPart1, -x);
            precision += x;
            if (nsig > precision) nsig = precision;
            text.copy(digits, nsig);
            spec.set(fs::kPart2Len, nsig);
            spec.set(fs::kZerosAfterPart2, precision - nsig);
        } else if (nsig < x) {
            // The digits end before the point, so zeros fill the gap and part 2 is the point
            // alone. 1200 with precision 2 is "12", two zeros, ".", two zeros.
            text.copy(digits, nsig);
            spec.set(fs::kPart1Len, nsig);
            spec.set(fs::kZerosAfterPart1, x - nsig);
            if (precision > 0 || alternate) {
                text.put('.');
                spec.set(fs::kPart2Len, 1);
            }
            spec.set(fs::kZerosAfterPart2, precision);
        } else {
            // The point falls inside or right after the digits: 1234.5 with precision 2 is
            // "1234.5" and one zero.
            text.copy(digits, x);
            if (precision > 0 || alternate) text.put('.');
            const int32_t more = std::min(nsig - x, precision);
            text.copy(digits + static_cast<uint32_t>(x), more);
            spec.set(fs::kPart1Len, text.length());
            spec.set(fs::kZerosAfterPart1, precision - more);
        }
    } else {
        if (is_general(conversion)) {
            if (precision > nsig) precision = nsig;
            precision -= 1;
            if (precision < 0) precision = 0;
            conversion = conversion == 'g' ? 'e' : 'E';
        }
        text.put(recomp::load_u8(rdram, digits));
        if (precision > 0 || alternate) text.put('.');
        int32_t more = 0;
        if (precision > 0) {
            more = std::min(nsig - 1, precision);
            text.copy(digits + 1, more);
        }
        // Part 1 closes before the exponent so that zeros can go between them: 1.5 as e with
        // precision 3 is "1.5", two zeros, "e+00".
        spec.set(fs::kPart1Len, text.length());
        spec.set(fs::kZerosAfterPart1, precision - more);

        const int32_t part1 = text.length();
        text.put(conversion);
        int32_t e = x;
        if (e < 0) {
            text.put('-');
            e = -e;
        } else {
            text.put('+');
        }
        // At least two exponent digits are written; higher places appear only when needed, so 5
        // gives 05 and 308 gives 308.
        if (e > 999) text.put(static_cast<uint8_t>('0' + e / 1000));
        if (e > 99) text.put(static_cast<uint8_t>('0' + e / 100 % 10));
        text.put(static_cast<uint8_t>('0' + e / 10 % 10));
        text.put(static_cast<uint8_t>('0' + e % 10));
        spec.set(fs::kPart2Len, text.length() - part1);
    }

    // These zeros follow the prefix, which keeps a sign in front: width 8, prefix 1 and "1.50"
    // make n = 5 and 3 zeros, -0001.50.
    if ((flags & (fs::kFlagLeft | fs::kFlagZeroPad)) == fs::kFlagZeroPad) {
        const int32_t n = spec.get(fs::kPrefixLen) + spec.get(fs::kPart1Len) + spec.get(fs::kZerosAfterPart1) +
                          spec.get(fs::kPart2Len) + spec.get(fs::kZerosAfterPart2);
        if (n < spec.get(fs::kWidth)) spec.set(fs::kZerosAfterPrefix, spec.get(fs::kWidth) - n);
    }
}

namespace {
const GameFunction kFormatNumberFunctions[] = {
    {0x8007B7C0, format_integer},
    {0x8007BA60, format_float_digits},
    {0x8007BFD0, format_float},
};
}  // namespace

FunctionList format_number_functions() { return kFormatNumberFunctions; }

}  // namespace zrv::game
