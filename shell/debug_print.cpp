/*
 * Turns a debug printf of the game into a line on the host's console. debug_print stamps the call,
 * drops it at once when the quota of that second is used up, and otherwise has
 * format_debug_message build the text and debug_print_line print it. The formatter parses each
 * conversion itself, fetches the arguments through ArgumentSlots and hands snprintf a rebuilt spec
 * with a matching C type. The counters of the quota are shared between threads under dbg_mutex.
 */
#include "shell/debug_print.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/game_memory.h"
#include "n64os/src/os_call.h"
#include "runtime/src/game_string.h"

namespace zrv::shell {

namespace {

const auto dbg_start = std::chrono::steady_clock::now();

constexpr int kLinesPerSecond = 150;
constexpr size_t kMaxStringBytes = 1024;
constexpr size_t kConversionBuffer = 2048;

std::mutex dbg_mutex;
// Starts at -1, which the clock never gives, so the first message always opens a new second.
int64_t dbg_second = -1;
uint32_t dbg_lines = 0;
int64_t dbg_dropped = 0;

// A string in game memory: address 0 is "(null)"; at most 1024 bytes.
std::string game_string(const uint8_t* rdram, uint32_t addr) {
    if (addr == 0) return "(null)";
    return recomp::load_game_string(rdram, addr, kMaxStringBytes);
}

// Walks the variable arguments in the console's convention: slot n is a(n) for n < 4, else the
// caller's stack word at sp + 4n; a 64-bit value starts at the next even slot.
class ArgumentSlots {
public:
    ArgumentSlots(const uint8_t* rdram, const recomp::CpuContext* ctx) : rdram_(rdram), ctx_(ctx) {}
    uint32_t word() { return n64os::arg_word(rdram_, ctx_, next_++); }
    uint64_t pair() {
        // An odd slot moves up by one. With only the format before it, a %f finds next_ at 1,
        // skips to 2, reads slots 2 and 3 and leaves next_ at 4, the first stack word.
        next_ += next_ & 1;
        const uint64_t v = n64os::arg_u64(rdram_, ctx_, next_);
        next_ += 2;
        return v;
    }

private:
    const uint8_t* rdram_;
    const recomp::CpuContext* ctx_;
    unsigned next_ = 1;  // slot 0 is the format
};

template <typename T>
void append_formatted(std::string& out, const std::string& spec, T value) {
    char buffer[kConversionBuffer];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    // snprintf returns the length the whole text would have had, so the count is capped at the
    // 2047 characters the buffer really holds. An error (negative) adds nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

bool is_flag(char c) { return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// strchr also finds the terminating zero, so without the first test a zero byte would count as a
// length letter.
bool is_length(char c) { return c != 0 && std::strchr("lhLqjzt", c) != nullptr; }

}  // namespace

std::string format_debug_message(const uint8_t* rdram, const recomp::CpuContext* ctx) {
    const std::string format = game_string(rdram, static_cast<uint32_t>(ctx->r4));
    ArgumentSlots args(rdram, ctx);
    std::string out;
    size_t i = 0;
    const size_t end = format.size();
    while (i < end) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        std::string spec = "%";
        i++;
        while (i < end && is_flag(format[i])) spec += format[i++];
        if (i < end && format[i] == '*') {
            // The width is taken from the arguments before the value and written into the spec as
            // digits. A width of -8 becomes "%-8", which left-justifies just as a negative *
            // argument does.
            spec += std::to_string(static_cast<int32_t>(args.word()));
            i++;
        } else {
            while (i < end && is_digit(format[i])) spec += format[i++];
        }
        if (i < end && format[i] == '.') {
            spec += format[i++];
            if (i < end && format[i] == '*') {
                spec += std::to_string(static_cast<int32_t>(args.word()));
                i++;
            } else {
                while (i < end && is_digit(format[i])) spec += format[i++];
            }
        }
        int longs = 0;
        bool half = false;
        // Length letters are noted but kept out of the spec, because the host's long may differ in
        // size from the console's. The cases below add "ll" where a 64-bit value is passed.
        while (i < end && is_length(format[i])) {
            if (format[i] == 'l') longs++;
            if (format[i] == 'h') half = true;
            i++;
        }
        if (i >= end) {
            out += spec;
            break;
        }
        const char conversion = format[i++];
        // A single l still means one 32-bit slot; two or more take a pair.
        const bool wide = longs >= 2;
        switch (conversion) {
            case '%':
                out += '%';
                break;
            case 'd':
            case 'i':
                if (wide) {
                    append_formatted(out, spec + "lld", static_cast<long long>(args.pair()));
                } else {
                    const int32_t v = static_cast<int32_t>(args.word());
                    // With h, the low 16 bits are sign-extended: the word 0x0000FFFF prints as -1
                    // here and as 65535 under %hu.
                    append_formatted(out, spec + "d", half ? static_cast<int>(static_cast<int16_t>(v)) : static_cast<int>(v));
                }
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (wide) {
                    append_formatted(out, spec + "ll" + conversion, static_cast<unsigned long long>(args.pair()));
                } else {
                    const uint32_t v = args.word();
                    append_formatted(out, spec + conversion, half ? static_cast<unsigned>(static_cast<uint16_t>(v)) : static_cast<unsigned>(v));
                }
                break;
            case 'c':
                append_formatted(out, spec + "c", static_cast<int>(args.word()));
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G': {
                // Variable arguments pass a float as a double, so each one takes an aligned pair,
                // whose bits are copied unchanged.
                const uint64_t bits = args.pair();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                append_formatted(out, spec + conversion, d);
                break;
            }
            case 's':
                append_formatted(out, spec + "s", game_string(rdram, args.word()).c_str());
                break;
            case 'p':
                append_formatted(out, std::string("0x%08X"), static_cast<unsigned>(args.word()));
                break;
            default:
                // An unknown conversion is echoed without its length letters and takes no
                // argument, so the conversions after it keep their slots.
                out += spec;
                out += conversion;
                break;
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

double debug_clock_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - dbg_start).count();
}

void debug_print_line(double seconds, const std::string& text) {
    const auto second = static_cast<int64_t>(seconds);
    std::lock_guard<std::mutex> lock(dbg_mutex);
    if (second == dbg_second) {
        const uint32_t n = dbg_lines++;
        // The first message of a second set dbg_lines to 1, so n runs from 1 to 149 for the next
        // 149 lines. Of 200 messages in one second, 150 print and 50 only raise dbg_dropped.
        if (n < kLinesPerSecond) {
            std::printf("[dbg %7.2fs] %s\n", seconds, text.c_str());
        } else {
            dbg_dropped++;
        }
        return;
    }
    // Any change of second comes here, even a step back when a thread arrives late with an older
    // stamp. The drop count has to be printed before the counters restart.
    if (dbg_dropped != 0) {
        std::printf("[dbg %7.2fs] ... %lld mensagens descartadas no segundo anterior\n", seconds,
                    static_cast<long long>(dbg_dropped));
    }
    dbg_second = second;
    dbg_dropped = 0;
    dbg_lines = 1;
    std::printf("[dbg %7.2fs] %s\n", seconds, text.c_str());
}

// A line that the current second's quota would drop anyway is counted without being formatted:
// game loops that print every step (the ground impulse, for one) would otherwise spend most of
// their time formatting text nobody sees.
namespace {
bool debug_line_dropped_early(double seconds) {
    std::lock_guard<std::mutex> lock(dbg_mutex);
    // Only a full second that is still current is answered here. The first message of another
    // second must go on to debug_print_line, which reports the drops and resets the counters.
    if (static_cast<int64_t>(seconds) != dbg_second || dbg_lines < kLinesPerSecond) return false;
    dbg_lines++;
    dbg_dropped++;
    return true;
}
}  // namespace

void debug_print(uint8_t* rdram, recomp::CpuContext* ctx) {
    const double stamp = debug_clock_seconds();
    // The lock is released between this test and debug_print_line, so that function checks the
    // quota again in case other threads used it up meanwhile.
    if (debug_line_dropped_early(stamp)) return;
    debug_print_line(stamp, format_debug_message(rdram, ctx));
}

}  // namespace zrv::shell
