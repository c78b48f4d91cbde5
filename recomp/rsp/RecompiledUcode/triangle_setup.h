#pragma once
#include <cstdint>

namespace zrv::rsp {

// Stages one 160-byte RDP triangle from the vertex records at three DMEM addresses.
void setup_triangle(uint8_t* rdram, uint32_t v1, uint32_t v2, uint32_t v3);

}  // namespace zrv::rsp
