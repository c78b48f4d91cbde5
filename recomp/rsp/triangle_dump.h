#pragma once
// The triangle dump (ZRV_TRIDUMP): the triangles the forwarding walk publishes during one chosen frame
// are painted into a coverage picture, and the frame's colour image is captured after it.
#include <cstdint>
#include <string>
#include <vector>

#include "recomp/rsp/rsp_io.h"

namespace zrv::rsp {

// A triangle command's Y coordinates: signed 11.2 fixed point in the low 14 bits.
inline int32_t signed14(uint32_t v) { return static_cast<int32_t>((v & 0x3FFF) << 18) >> 18; }

// A triangle command as the dump keeps it: its opcode and its first eight words (the edges).
struct DumpedTriangle {
    uint32_t opcode;
    uint32_t words[8];
};

// True while the walk is inside the frame to dump (counted by the SYNC_FULLs seen so far).
bool triangle_dump_armed();
void triangle_dump_record(const DumpedTriangle& triangle);

// What the dumped frame leaves to queue once the walk has handed its commands to the back end, so
// the capture sees the frame finished.
struct PendingCapture {
    std::string file;  // empty: none
    ColorImage image;
};
// At the SYNC_FULL that ends the dumped frame: paints and writes the coverage picture, reports it,
// forgets the triangles and returns the colour image's capture.
PendingCapture triangle_dump_finish_frame();
void queue_pending_capture(const PendingCapture& capture);

// The coverage picture of the triangles (RGBA, `width` x `height`): triangle i in its own colour, each
// quarter line's span between the major edge and the middle or low edge.
std::vector<uint8_t> paint_coverage(const std::vector<DumpedTriangle>& triangles, uint32_t width, uint32_t height);

}  // namespace zrv::rsp
