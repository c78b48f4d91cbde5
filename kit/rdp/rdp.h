#pragma once
// The display processor (RDP) and the video interface (VI) drawn on the CPU, over game memory.
//
// A CommandProcessor executes RDP command lists into the colour, depth and hidden (ninth-bit)
// memory of the console and scans the VI's picture out as RGBA8. Commands are queued to a worker
// thread, which draws through a pool of threads that each own bands of rows; a timeline tells the
// caller when everything queued before a point is in game memory.
//
// Game memory: 32-bit words in host byte order, so the byte at RDRAM address A sits at offset
// A ^ 3 and the halfword at A ^ 2. Every address a command names is masked to 24 bits and checked
// against the memory's size: nothing outside the view is ever read or written.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "kit/rdp/thread_sync.h"

namespace rdp {

// Flag word given at creation. With an upscaling flag every primitive is drawn twice: into game
// memory exactly as the console draws it, then at 2, 4 or 8 times the resolution into images of
// the kit's own, from which the VI scans out a picture that many times larger. Super-sampled
// read-back replaces each colour image in game memory at every SYNC_FULL by the mean of its
// upscaled pixels.
enum CommandProcessorFlagBits : uint32_t {
    kUpscaling2x = 4,
    kUpscaling4x = 8,
    kUpscaling8x = 16,
    kSuperSampledReadBack = 32,
};

// VI registers, in the console's register order (index for set_vi_register).
enum ViRegister : unsigned {
    kViStatus = 0,
    kViOrigin,
    kViWidth,
    kViVIntr,
    kViVCurrent,
    kViBurst,
    kViVSync,
    kViHSync,
    kViLeap,
    kViHStart,
    kViVStart,
    kViVBurst,
    kViXScale,
    kViYScale,
    kViRegisterCount
};

struct RGBA {
    uint8_t r, g, b, a;
};

// A picture of this many pixels or more is made by the tile pool in bands of lines, a smaller one on
// the caller's thread. Measured with the race-like picture, 8 threads against one (medians of 40
// scans in three rounds at a load of 8, natively and under Wine alike): 640 x 480 or the 2x picture
// (307 K pixels) took 0.55-2.0 ms pooled against 2.2-3.7 ms, faster in every round; 320 x 240 (77 K)
// 0.17-1.3 ms against 0.54-0.82 ms, three times faster on a quiet machine but twice as slow when
// busy, so the 1x picture stays on one thread. Measured again once the pool took the whole scan-out
// in one run (each band every stage), medians of 40 scans in three rounds at a load of 17: 320 x 240
// 1.14-1.32 ms pooled (best 0.20-0.24) against 0.33-0.35 ms, still three times slower when busy;
// 640 x 480 2.5-3.8 ms (best 0.70-1.06) against 1.55-2.94 ms, slower in the median only with the
// machine twice oversubscribed, twice as fast at its best.
constexpr uint64_t kPooledScanPixels = 256 * 1024;

struct ScanoutOptions {
    unsigned crop_overscan_pixels = 0;
    struct {
        unsigned left = 0, right = 0, top = 0, bottom = 0;
        bool enable = false;
    } crop_rect;
    unsigned downscale_steps = 0;
    bool persist_frame_on_invalid_input = false;
    bool blend_previous_frame = false;
    bool upscale_deinterlacing = true;
    struct Vi {
        bool aa = true;
        bool scale = true;
        bool dither_filter = true;
        bool divot_filter = true;
        bool serrate = true;
        bool gamma = true;         // the square root, status bit 3
        bool gamma_dither = true;  // the noise added before it (or alone), status bit 2
    } vi;
    // The least picture, in pixels, that the processor's tile pool makes; 0 sends every picture with
    // two lines or more to the pool (for the tests that hold the pool's bands to one thread's bytes).
    uint64_t pooled_scan_pixels = kPooledScanPixels;
};

// Whether the VI scan-out may take eight pixels a register where the processor has AVX2 (the
// default); off, it takes four a register (SSE2), with the same bytes. For the tests of both paths.
void allow_wide_vectors(bool allowed);

// Whether every span of one- and two-cycle modes (texture rectangles' lines as well) is drawn by the
// pipeline's general loop, each pixel through every stage its state asks for, rather than by the
// plain loops made for a state's texels and combiner and the lean one; off by default. Both draw the
// same bytes: on, it measures what the made loops save (bench_rdp_kit plain), and lets the tests hold
// the general loop alone to the console's memory. Taken up by the states decoded after it is set.
void use_general_pixel_loop(bool on);

class Renderer;
class TilePool;
class Upscaler;
struct RdramView;

// An upscaled image as the kit holds it: pixels in game memory's format (16- or 32-bit, words in
// host order) and their hidden bits, two per halfword.
struct UpscaledImage {
    unsigned width = 0, height = 0, bits = 0;
    std::vector<uint8_t> bytes, hidden;
};

// Run by every command processor's worker thread when it starts, before it takes any command (the
// program raises the thread's priority there). Set it before the processor is made.
void set_worker_start_hook(void (*hook)());

// Milliseconds that a frame shaped like a race's (a 16-bit 320 x 240 image, a clear, 1,500 small
// bilinear texture rectangles in 30 loaded state blocks) and its scan-out take on this machine at
// `scale` (1, 2, 4 or 8), on a processor of its own with one thread per core: the best of a few runs.
double measure_frame_cost_ms(unsigned scale);

class CommandProcessor {
public:
    // rdram: game memory; the view is [rdram + rdram_offset, + rdram_size). hidden_rdram_size is
    // normally rdram_size / 8 (one bit per byte). tile_threads 0 means one per core present.
    CommandProcessor(void* rdram, size_t rdram_offset, size_t rdram_size, size_t hidden_rdram_size,
                     uint32_t flags, unsigned tile_threads = 0);
    ~CommandProcessor();
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Drawing runs on the CPU, so every device is fit for it.
    bool device_is_supported() const { return true; }
    unsigned tile_threads() const;
    uint32_t flags() const { return flags_; }

    // The scale the pictures come at: the flags' upscaling, or 1 without it or once the memory for
    // it could not be had. Images wider than the full-scale width come at a smaller one.
    unsigned upscale() const;
    // Images wider than `console_pixels` (0, the start: no bound) are drawn and scanned out at half
    // the scale for each doubling of their width (down to the console's own), so that none costs more
    // upscaled pixels a line than an image that wide at the full scale. Like set_upscale, drawn
    // images are dropped and scan out natively until they are drawn again.
    void set_full_scale_width(uint32_t console_pixels);
    // Bounds the upscaled images' memory (the least recently drawn go first). Before drawing.
    void set_upscaled_memory_limit(size_t bytes);
    // Draws from now on at `scale` (1, 2, 4 or 8; other values round down to one of them): everything
    // queued before is drawn first, at the old scale, and the upscaled images are dropped, so an image
    // scans out natively until it is drawn again. Super-sampled read-back stays as the flags set it.
    void set_upscale(unsigned scale);
    // The upscaled image of the colour image at `address`, once everything queued is drawn.
    bool upscaled_image(uint32_t address, UpscaledImage& image);

    // One whole command of num_words 32-bit words (two per 64-bit command word).
    void enqueue_command(unsigned num_words, const uint32_t* words);
    // A point on the timeline after every command queued so far.
    uint64_t signal_timeline();
    // Returns once every command queued before `value` was signalled is in game memory. Their
    // upscaled pass may still be running: the scan-out waits for it.
    void wait_for_timeline(uint64_t value);
    // Returns once the upscaled pass too has drawn every command queued before `value`.
    void wait_for_upscaled(uint64_t value);

    void set_vi_register(unsigned index, uint32_t value);
    // Waits for the queued commands, then fetches and filters the VI's picture into the one the
    // processor keeps, and gives that: it holds until the next scan-out. A blank or invalid VI gives
    // the last picture when the options ask to persist it, else 0 x 0.
    const std::vector<RGBA>& scan_out_picture(unsigned& width, unsigned& height, const ScanoutOptions& options = {});
    // The same, copied into the caller's `pixels`.
    void scanout_sync(std::vector<RGBA>& pixels, unsigned& width, unsigned& height,
                      const ScanoutOptions& options = {});
    // The same, copied into the room `room(pixels)` gives once the picture's size is known (nothing
    // asked for a picture of 0 x 0): each line as it is made, while it is still in the cache of the
    // thread that made it, rather than the whole picture again afterwards (5 MB at 4x).
    void scan_out_into(const std::function<RGBA*(size_t pixels)>& room, unsigned& width, unsigned& height,
                       const ScanoutOptions& options = {});
    // Sharp textures: every SET_OTHER_MODES from now on is taken with point sampling, whatever its
    // sample type asks.
    void set_point_textures(bool on);
    // Starts the next frame's work: everything queued so far is handed to the worker.
    void begin_frame_context();

    // The ninth bits, two per 16-bit pixel, for the VI filters and tests.
    const std::vector<uint8_t>& hidden_rdram() const { return hidden_; }
    // The same bits to write in place (the drawing holds on to their storage), only while nothing is
    // queued: a caller that set game memory by hand sets them too.
    std::span<uint8_t> hidden_rdram_in_place() { return hidden_; }

private:
    void worker_loop();
    RdramView view();

    uint8_t* rdram_;
    size_t rdram_size_;
    std::vector<uint8_t> hidden_;
    uint32_t flags_;
    size_t upscaled_memory_limit_ = 0;  // 0: the upscaler's own bound
    uint32_t full_scale_width_ = 0;     // 0: every image at the full scale
    uint32_t vi_regs_[kViRegisterCount] = {};
    // The last picture scanned out: each scan-out writes it anew (weaving the next field onto it), and
    // it is shown again while the VI's input is invalid.
    std::vector<RGBA> last_picture_;
    unsigned last_width_ = 0, last_height_ = 0;

    std::unique_ptr<TilePool> pool_;
    std::unique_ptr<Upscaler> upscaler_;
    std::unique_ptr<Renderer> renderer_;

    // The ring: records of a header word and the command's words, or a timeline marker.
    Mutex ring_mutex_;
    CondVar ring_cv_;
    std::vector<uint32_t> ring_;
    bool stopping_ = false;
    // Under ring_mutex_: the worker sleeps until the ring holds a few commands' worth or something
    // must be drawn now (a timeline point, a frame's start).
    bool worker_sleeping_ = false;
    bool drain_ = false;

    Mutex timeline_mutex_;
    CondVar timeline_cv_;
    uint64_t timeline_signalled_ = 0;          // under ring_mutex_
    std::atomic<uint64_t> timeline_done_{0};   // written under timeline_mutex_, read anywhere
    std::atomic<uint64_t> upscaled_done_{0};   // the same for the upscaled pass

    std::thread worker_;
};

}  // namespace rdp
