/*
 * Gathers the triangles of one chosen frame in a list and turns them into a picture. Recording
 * just appends; finishing picks the height, paints the list, encodes and writes the PNG, empties
 * the list and returns the file name and colour image for a second picture. Queuing that capture
 * is a separate call, since the caller must first hand the frame's commands to the back end. The
 * list has no lock and relies on a single thread.
 */
#include "recomp/rsp/triangle_dump.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "n64os/src/host/paths.h"
#include "recomp/rsp/rsp_stats.h"
#include "recomp/rsp/rsp_switches.h"
#include "runtime/src/rom.h"
#include "video/png_writer.h"
#include "video/rdp_glue.h"

namespace zrv::rsp {

namespace {

constexpr uint32_t kShortHeight = 240;
constexpr uint32_t kTallHeight = 480;
constexpr int32_t kTallFromQuarterLine = 984;  // a triangle reaching line 246 needs the tall picture
constexpr uint32_t kCaptureLines = 240;

// Only the SP Task Thread touches it.
std::vector<DumpedTriangle> recorded;

// The signed cast comes before the division so that negative values survive: 0xFFFF8000 gives
// -0.5.
double fixed_16_16(uint32_t v) { return static_cast<int32_t>(v) / 65536.0; }

int32_t low_y(const DumpedTriangle& t) { return signed14(t.words[0]); }

struct Rgba {
    uint8_t r, g, b;
};

// Neighbouring indices get unlike colours, and each channel stays in 64..255, clear of the zeroed
// background. Index 0 hashes to 0x9E3779B1 and gives (222, 119, 185).
Rgba triangle_colour(uint32_t index) {
    const uint32_t h = (index + 1) * 0x9E3779B1u;
    return Rgba{static_cast<uint8_t>(64 + (h >> 24) % 192), static_cast<uint8_t>(64 + ((h >> 16) & 0xFF) % 192),
                static_cast<uint8_t>(64 + ((h >> 8) & 0xFF) % 192)};
}

// The ends may come in either order and both columns are painted. A span wholly off the picture
// leaves `from` above `to` and paints nothing; the row is the caller's to check.
void paint_span(std::vector<uint8_t>& rgba, uint32_t width, uint32_t row, double xa, double xb, Rgba c) {
    const int64_t a = static_cast<int64_t>(xa);  // truncation toward zero
    const int64_t b = static_cast<int64_t>(xb);
    const int64_t from = std::max<int64_t>(std::min(a, b), 0);
    const int64_t to = std::min<int64_t>(std::max(a, b), int64_t{width} - 1);
    for (int64_t x = from; x <= to; x++) {
        uint8_t* p = &rgba[(size_t{row} * width + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }
}

}  // namespace

std::vector<uint8_t> paint_coverage(const std::vector<DumpedTriangle>& triangles, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t{width} * height * 4, 0);
    for (uint32_t i = 0; i < triangles.size(); i++) {
        const uint32_t* w = triangles[i].words;
        const int32_t yl = signed14(w[0]);
        const int32_t ym = signed14(w[1] >> 16);
        const int32_t yh = signed14(w[1]);
        const double xl = fixed_16_16(w[2]), dxldy = fixed_16_16(w[3]);
        const double xh = fixed_16_16(w[4]), dxhdy = fixed_16_16(w[5]);
        const double xm = fixed_16_16(w[6]), dxmdy = fixed_16_16(w[7]);
        const Rgba colour = triangle_colour(i);
        // Four quarter lines share a row, so a row shows the union of their spans. Starting at 0
        // or later keeps the row index from going negative.
        for (int32_t j = std::max(yh, 0); j <= yl && static_cast<uint32_t>(j / 4) < height; j++) {
            // Slopes are per whole line, so quarter lines are divided by 4: yh = 8 and j = 14 give
            // t = 1.5. The low edge instead counts from ym.
            const double t = (j - yh) / 4.0;
            const double xa = xh + dxhdy * t;
            const double xb = j < ym ? xm + dxmdy * t : xl + dxldy * (j - ym) / 4.0;
            paint_span(rgba, width, static_cast<uint32_t>(j / 4), xa, xb, colour);
        }
    }
    return rgba;
}

bool triangle_dump_armed() {
    // The sign test must come first: cast to unsigned, -1 would become a huge count.
    return rsp_switches.tri_dump >= 0 &&
           rsp_stats.sync_fulls.load(std::memory_order_relaxed) == static_cast<uint64_t>(rsp_switches.tri_dump);
}

void triangle_dump_record(const DumpedTriangle& triangle) { recorded.push_back(triangle); }

PendingCapture triangle_dump_finish_frame() {
    const int32_t frame = rsp_switches.tri_dump;
    const std::string folder = tri_dump_folder();
    char name[64];
    std::snprintf(name, sizeof name, "/tri_%d_cobertura.png", frame);
    const std::string file = folder + name;

    const bool tall = std::any_of(recorded.begin(), recorded.end(),
                                  [](const DumpedTriangle& t) { return low_y(t) >= kTallFromQuarterLine; });
    const uint32_t height = tall ? kTallHeight : kShortHeight;
    const ColorImage image = last_color_image();
    const std::vector<uint8_t> rgba = paint_coverage(recorded, image.width, height);
    const std::vector<uint8_t> png = zrv::video::encode_png_rgba(rgba.data(), image.width, height);
    // An empty encoding counts as a failed write and never reaches the disk.
    const bool written = !png.empty() && recomp::write_file(n64os::host::u8path(file), std::span<const uint8_t>(png));
    if (written) {
        std::printf("[tridump] quadro (SYNC_FULL %d): %zu triangulos, imagem de cobertura %s (%ux%u); color image "
                    "0x%06X largura %u, %u bpp\n",
                    frame, recorded.size(), file.c_str(), image.width, height, image.address, image.width, image.bits);
    } else {
        std::printf("[tridump] quadro (SYNC_FULL %d): %zu triangulos; nao foi possivel gravar a imagem de cobertura %s\n",
                    frame, recorded.size(), file.c_str());
    }
    std::fflush(stdout);
    // Cleared after a failed write too, so the next dump starts empty.
    recorded.clear();

    std::snprintf(name, sizeof name, "/tri_%d_framebuffer.png", frame);
    return PendingCapture{folder + name, image};
}

void queue_pending_capture(const PendingCapture& capture) {
    if (capture.file.empty()) return;
    zrv::video::rdp_vk_queue_capture(capture.file, static_cast<int32_t>(capture.image.address),
                                     static_cast<int32_t>(capture.image.width), kCaptureLines,
                                     static_cast<int32_t>(capture.image.bits));
}

}  // namespace zrv::rsp
