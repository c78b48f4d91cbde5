#pragma once
// The presenter's small decisions that do not need a device: the frame latency it asks of DXGI,
// which Present results mean the device is gone, its latency floor and the names it prints.
#include <cstdint>

namespace zrv::video {

// Maximum frame latency from the text of ZRV_PRESENT_LATENCY (null when unset): unset 2; read as an
// integer, above 2 gives 3, 2 gives 2, anything else 1.
int frame_latency_from_text(const char* text);

// Present results after which the device cannot be used again: removed, reset, hung, or an internal
// driver error.
bool is_device_lost(uint32_t present_result);

// The presenter's latency floor in microseconds: the intruder-frame filter (60 Hz mode, not switched
// off) holds every frame back by one more scan-out.
int64_t latency_floor_us(bool fps60, bool no_deglitch);

// "nearest", "bilinear", "sharp", or "bicubic" for anything above 2.
const char* filter_name(int filter);

}  // namespace zrv::video
