/*
 * Stateless mappings from environment text, result codes and settings to the values the presenter
 * works with.
 */
#include "video/presenter_rules.h"

#include <cstdlib>

namespace zrv::video {

int frame_latency_from_text(const char* text) {
    if (!text) return 2;
    // Text without a leading number reads as 0 and so gives 1, as a negative number does.
    const long value = std::strtol(text, nullptr, 10);
    if (value > 2) return 3;
    return value == 2 ? 2 : 1;
}

bool is_device_lost(uint32_t present_result) {
    // DEVICE_REMOVED 0x887A0005 and DEVICE_RESET 0x887A0007 differ only in bit 1.
    if ((present_result & ~2u) == 0x887A0005u) return true;
    return present_result == 0x887A0006u /* DEVICE_HUNG */ || present_result == 0x887A0020u /* DRIVER_INTERNAL_ERROR */;
}

int64_t latency_floor_us(bool fps60, bool no_deglitch) { return fps60 && !no_deglitch ? 33700 : 17000; }

const char* filter_name(int filter) {
    switch (filter) {
        case 0: return "nearest";
        case 1: return "bilinear";
        case 2: return "sharp";
        // Negative numbers land here too, in step with draw(), whose unsigned cast and cap turn
        // them into mode 3.
        default: return "bicubic";
    }
}

}  // namespace zrv::video
