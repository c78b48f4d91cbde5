#include "video/frame_capture.h"

#include <cstdio>
#include <cstring>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "video/png_writer.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

namespace {

uint8_t expand5(uint32_t c) { return static_cast<uint8_t>((c * 2156535u) >> 18); }

// True only when every byte reached the disk's buffers and the close succeeded.
bool write_whole_file(const std::string& utf8_path, const std::vector<uint8_t>& bytes, bool& opened) {
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    opened = f != nullptr;
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

}  // namespace

uint32_t capture_index = 0;
uint64_t empty_pictures_while_due = 0;

namespace {

// The series' next file: the name itself, then "_01", "_02"... before its dot.
std::string screenshot_path() {
    char suffix[16] = "";
    if (capture_index > 0) std::snprintf(suffix, sizeof suffix, "_%02u", capture_index);
    return path_with_suffix(capture_settings.name, suffix);
}

}  // namespace

std::string path_with_suffix(const std::string& path, const std::string& suffix) {
    // Only the file name's own dot counts: a folder such as "out.v2" keeps its name.
    const size_t name = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

std::vector<uint8_t> capture_pixels(const uint8_t* rdram, uint32_t offset, uint32_t width, uint32_t height,
                                    int32_t bits) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (uint64_t k = 0; k < uint64_t(width) * height; ++k) {
        uint8_t* p = &out[k * 4];
        if (bits == 16) {
            const uint32_t at = static_cast<uint32_t>(offset + 2 * k) & 0x7FFFFF;
            const uint16_t v = recomp::load_u16(rdram, recomp::kGameMemoryBase + at);
            p[0] = expand5(v >> 11 & 31);
            p[1] = expand5(v >> 6 & 31);
            p[2] = expand5(v >> 1 & 31);
        } else {
            const uint32_t at = static_cast<uint32_t>(offset + 4 * k) & 0x7FFFFC;
            const uint32_t v = recomp::load_u32(rdram, recomp::kGameMemoryBase + at);
            p[0] = static_cast<uint8_t>(v >> 24);
            p[1] = static_cast<uint8_t>(v >> 16);
            p[2] = static_cast<uint8_t>(v >> 8);
        }
        p[3] = 255;
    }
    return out;
}

void write_capture_png(const std::string& utf8_path, const std::vector<uint8_t>& rgba, uint32_t width,
                       uint32_t height) {
    std::vector<uint8_t> opaque = rgba;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    const std::vector<uint8_t> png = encode_png_rgba(opaque.data(), width, height);
    if (png.empty()) {
        std::printf("[rdp-vk] falha ao codificar PNG\n");
        return;
    }
    bool opened = false;
    if (write_whole_file(utf8_path, png, opened)) {
        std::printf("[rdp-vk %7.2fs] captura: %s (%ux%u, %zu bytes)\n", rdp_log_seconds(), utf8_path.c_str(), width,
                    height, png.size());
    } else if (!opened) {
        std::printf("[rdp-vk] nao consegui abrir %s\n", utf8_path.c_str());
    } else {
        std::printf("[rdp-vk] falha ao gravar %s\n", utf8_path.c_str());
    }

    if (height >= width / 2) return;
    // One field of an interlaced picture: also keep it at its 4:3 shape, every row twice.
    const size_t row_bytes = size_t(width) * 4;
    std::vector<uint8_t> doubled(row_bytes * height * 2);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&doubled[row_bytes * (2 * y)], &opaque[row_bytes * y], row_bytes);
        std::memcpy(&doubled[row_bytes * (2 * y + 1)], &opaque[row_bytes * y], row_bytes);
    }
    const std::vector<uint8_t> png43 = encode_png_rgba(doubled.data(), width, height * 2);
    if (png43.empty()) return;
    const std::string path43 = path_with_suffix(utf8_path, "_4x3");
    if (write_whole_file(path43, png43, opened)) {
        std::printf("[rdp-vk] captura 4:3: %s (%ux%u)\n", path43.c_str(), width, height * 2);
    }
}

bool screenshot_due(double log_now, uint64_t sync_full_count) {
    return capture_armed.load() && log_now >= capture_settings.time && sync_full_count > 0;
}

void take_screenshot(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, double log_now) {
    if (width == 0 || height == 0) {
        ++empty_pictures_while_due;
        return;
    }
    write_capture_png(screenshot_path(), rgba, width, height);
    ++capture_index;
    if (capture_settings.remaining < 1) {
        capture_armed.store(false);
    } else {
        --capture_settings.remaining;
        capture_settings.time = log_now + capture_settings.interval;
    }
}

void report_unwritten_screenshot(double log_now, uint64_t sync_full_count) {
    if (!capture_armed.load()) return;
    const int32_t left = capture_settings.remaining + 1;
    char text[160];
    if (log_now < capture_settings.time) {
        std::snprintf(text, sizeof text, "a execucao acabou em %.2fs, antes da hora da captura (%.2fs)", log_now,
                      capture_settings.time);
    } else if (sync_full_count == 0) {
        std::snprintf(text, sizeof text, "o RDP nao completou nenhum quadro (SYNC_FULL)");
    } else if (empty_pictures_while_due > 0) {
        std::snprintf(text, sizeof text, "nenhuma imagem tinha tamanho (%llu scanouts vazios na hora da captura)",
                      static_cast<unsigned long long>(empty_pictures_while_due));
    } else {
        std::snprintf(text, sizeof text, "nenhum retraco chegou depois da hora da captura (%.2fs)",
                      capture_settings.time);
    }
    std::printf("[rdp-vk] captura %s nao gravada (%d por fazer): %s\n", screenshot_path().c_str(), left, text);
}

void perform_capture_item(const uint8_t* rdram, const std::string& utf8_path, int32_t address, int32_t width,
                          int32_t height, int32_t bits) {
    if (rdram == nullptr || width <= 0 || height <= 0) return;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    write_capture_png(utf8_path, capture_pixels(rdram, static_cast<uint32_t>(address), w, h, bits), w, h);
}

}  // namespace zrv::video
