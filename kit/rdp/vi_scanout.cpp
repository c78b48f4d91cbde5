// The VI's picture: the lines and pixels the VI fetches from its origin, filtered as the VI filters
// them, as RGBA8.
//
// Fetch: the pixels the scale registers reach (from the offsets' whole parts), each with its colour
// widened to 8 bits (a 16-bit pixel's 5-bit channel q as q << 3) and its coverage (0 to 7: a 16-bit
// pixel's low bit and two hidden bits, the top three bits of a 32-bit pixel's alpha byte), one line
// more below the picture (the VI reads the next framebuffer line for the filters and the resampling
// of the picture's last line) and four pixels more on each side, which the filters of the picture's
// edge pixels reach, from memory as it lies. The line above the first repeats outwards.
// Then, each stage when the status register and the options both ask for it:
//   anti-aliasing (aa modes 0 and 1) and the dither filter, both from the fetched values: a partly
//     covered pixel is anti-aliased against a background taken from six of its neighbours; every
//     other pixel (with anti-aliasing off, every pixel) goes through the dither filter, each channel
//     stepped towards its eight neighbours' top five bits (the rules are told where they apply); the
//     lower line of a pair of lines blended on two output lines in a row is filtered a second way
//     for the second;
//   divot (aa modes 0 and 1 only): where a pixel or its left or right neighbour is partly covered,
//     each channel becomes the median of the three;
//   scaling: the picture keeps the fetch's size (the presenter scales it to the window), pixel
//     (i, j) sampled at the offsets' fractions past fetched pixel (i, j) (2.10) by bilinear
//     interpolation with 5-bit fractions, down first, then across (aa mode 3 replicates: the
//     fraction is dropped). Off, one pixel per pixel fetched;
//   gamma: out = 2 x floor(sqrt(64 x v + d)), d a noise of 0 to 63 with gamma dither, else 0; gamma
//     dither alone adds a noise bit to each channel;
//   serrate: interlaced fields, the field from V_CURRENT's low bit, give twice the lines: with weave
//     the field's lines land on every other line (field 1 on the odd ones) beside the other field's
//     last lines; with upscale deinterlacing every line is doubled and field 1 moves down a line.
//     A field with a y step of 2 or more already fetches the other field's lines between its own
//     (one framebuffer of the whole frame) and is shown as fetched.
// Without the anti-aliasing option the VI is taken as in resample-only mode (aa mode 2), the
// console's own way of leaving anti-aliasing out.
//
// Upscaled (an upscaler given), the fetch holds `scale` x `scale` pixels for each console pixel: the
// surface's where game memory still holds what the kit drew there, else the console pixel repeated,
// so that what game code wrote into the frame buffer is never lost. The stages then run on the
// larger fetch, as they are, and the picture comes out `scale` times larger; the offsets' fractions
// scale with it.
//
// Every read goes through the view, which yields zero outside game memory; sizes are capped so that
// hostile registers cost a bounded picture.
//
// A large picture (an upscaled one, or 640 x 480; the options set how large) is made by the tile
// pool in bands of whole picture lines, each band taking every stage a line at a time and making the
// lines of the stages before that it reads itself, so the bands give the bytes one thread gives.
//
// A file per stage: vi_fetch.cpp, vi_anti_alias_dither.cpp, vi_divot.cpp, vi_resample.cpp,
// vi_gamma.cpp; what they share is in vi_stages.h.
#include "kit/threads/per_thread.h"
#include "kit/rdp/vi_stages.h"

namespace rdp {
namespace {

enum ViStatusBits : uint32_t {
    kGammaDitherEn = 1u << 2,
    kGammaEn = 1u << 3,
    kDivotEn = 1u << 4,
    kSerrate = 1u << 6,
    kDitherFilterEn = 1u << 16,
};
// The aa mode, status bits 9..8: 0 and 1 anti-alias (and filter divots), 2 only resamples, 3
// replicates pixels.
constexpr uint32_t kAaModeShift = 8;
constexpr uint32_t kLastAntiAliasingMode = 1, kResampleOnlyMode = 2, kReplicateMode = 3;

// A y step (2.10) from which a field skips every other framebuffer line.
constexpr uint32_t kFieldSkipsLines = 0x800;
// An upscaled picture of more pixels than this is taken at a smaller scale: 640 x 480 at 4x fits (the
// lines fetched below a picture come on top).
constexpr uint64_t kMaxUpscaledPicture = uint64_t{1280} * 960 * 4;

// A band's lines as the stages pass them on, kept per thread. The fetch's lines go to anti-aliasing
// and the dither filter three at a time (the line above, its own and the one below), the filtered
// lines to resampling two at a time; a lower line of a pair blended twice is filtered twice, a line of
// each kind. So a few lines of each stage live at once, in the caches rather than in memory.
struct BandLines {
    vi::ConsoleLine console;
    vi::LineCache<4> fetched;
    vi::LineCache<4> fetched_top5;
    vi::LineCache<3> filtered;
    vi::LineCache<2> filtered_again;
};
// The field of an interlaced picture before its weave, kept from scan to scan: a fresh one costs
// more in page faults than the stages do.
std::vector<RGBA>& field_scratch() { return zrv::per_thread<std::vector<RGBA>>(); }

// A picture of this many pixels or more (4 MiB: 1280 x 960 is 1.2 million) leaves the caches long
// before it is read again.
constexpr uint64_t kStreamedKeptPixels = uint64_t{1} << 20;

// A line copied with streamed stores, which skip the caches, from the first 16-byte boundary on.
void stream_copy(const RGBA* in, uint32_t w, RGBA* out) {
    uint32_t i = 0;
    for (; i < w && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) out[i] = in[i];
    auto four = [&](uint32_t k) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    };
    for (; i + 16 <= w; i += 16) {
        four(i);
        four(i + 4);
        four(i + 8);
        four(i + 12);
    }
    for (; i + 4 <= w; i += 4) four(i);
    for (; i < w; ++i) out[i] = in[i];
}

}  // namespace

bool scan_out(const RdramView& mem, const uint32_t* regs, const ScanoutOptions& options, std::vector<RGBA>& pixels,
              unsigned& width, unsigned& height, const std::vector<RGBA>* previous, Upscaler* upscaler, TilePool* pool,
              const std::function<RGBA*(size_t)>* copy) {
    // The picture keeps its buffer from scan to scan: it is written whole, so nothing clears it first,
    // and a VI that shows nothing leaves it as it was.
    width = height = 0;
    auto none = [] { return false; };
    const uint32_t status = regs[kViStatus];
    const uint32_t type = status & 3;  // 0 and 1 blank, 2 16-bit, 3 32-bit
    if (type < 2) return none();
    const uint32_t h_start = (regs[kViHStart] >> 16) & 0x3FF, h_end = regs[kViHStart] & 0x3FF;
    const uint32_t v_start = (regs[kViVStart] >> 16) & 0x3FF, v_end = regs[kViVStart] & 0x3FF;
    const uint32_t x_scale = regs[kViXScale] & 0xFFF, x_offset = (regs[kViXScale] >> 16) & 0xFFF;
    const uint32_t y_scale = regs[kViYScale] & 0xFFF, y_offset = (regs[kViYScale] >> 16) & 0xFFF;
    if (h_end <= h_start || v_end <= v_start || x_scale == 0 || y_scale == 0) return none();
    const uint32_t screen_w = h_end - h_start, screen_h = (v_end - v_start) >> 1;
    const uint32_t fetch_w = (screen_w * x_scale) >> 10, fetch_h = (screen_h * y_scale) >> 10;
    if (fetch_w == 0 || fetch_h == 0) return none();
    uint32_t aa_mode = (status >> kAaModeShift) & 3;
    if (!options.vi.aa) aa_mode = std::max(aa_mode, kResampleOnlyMode);
    const bool edge_filters = aa_mode <= kLastAntiAliasingMode;

    // The interpolation's far neighbours are the column fetched beside the picture and the line below.
    const uint32_t fx0 = x_offset >> 10, fy0 = y_offset >> 10;
    vi::UpscaledSource up;
    if (upscaler) {
        // The picture comes at the scale its frame buffer's images are drawn at, which their width sets.
        up.scale = upscaler->scale_for(regs[kViWidth] & 0xFFF);
        const uint64_t native = uint64_t{std::min(fetch_w, vi::kMaxFetch)} * std::min(fetch_h, vi::kMaxFetch);
        while (up.scale > 1 && native * up.scale * up.scale > kMaxUpscaledPicture) {
            up.scale /= 2;
            up.step *= 2;
        }
        up.surface = upscaler->surface_at(RdramView::mask(regs[kViOrigin]), type == 3 ? kSize32 : kSize16);
        if (up.surface && (up.surface->width != (regs[kViWidth] & 0xFFF) || up.surface->scale != up.scale * up.step))
            up.surface = nullptr;
    }
    const uint32_t n = up.scale;
    // Every pixel is sampled at the same fraction past its fetched pixel: the offsets' fractions, in
    // 2.10 fetched pixels, with the whole parts they carry into at a larger scale.
    const uint32_t x_past = options.vi.scale ? (x_offset & 0x3FF) * n : 0, y_past = options.vi.scale ? (y_offset & 0x3FF) * n : 0;
    const bool fractions = aa_mode != kReplicateMode && options.vi.scale;
    vi::Sampling at;
    at.y0 = y_past >> 10;
    at.xf = fractions ? (x_past >> 5) & 31 : 0;
    at.yf = fractions ? (y_past >> 5) & 31 : 0;

    const vi::LineBands bands{pool, options.pooled_scan_pixels};
    const vi::LineFetch fetch(mem, regs, fx0, fy0, fetch_w, fetch_h, up);
    at.x0 = fetch.left + (x_past >> 10);
    const bool dither_filter = options.vi.dither_filter && (status & kDitherFilterEn);
    const bool filtered = edge_filters || dither_filter;
    const bool divot = edge_filters && options.vi.divot_filter && (status & kDivotEn);
    // Eight pixels a register, the dither filter reads each fetched line's top five bits made once.
    const bool top5_lines = dither_filter && vi::wide_vectors();
    // The console blends each output line from a pair of framebuffer lines, a y step (Y_SCALE, below
    // one line for a picture stretched down the screen) below the line before's; so a pair can be
    // blended on two output lines in a row, and on the second its lower line is filtered another way
    // (vi_anti_alias_dither.cpp). Picture line j samples the framebuffer at the y offset plus j lines,
    // its output line's previous one a step less: the same pair exactly when the offset's fraction is
    // the step or more, for every picture line but the first, which has no line before it. The second
    // filtering counts only where the lower line is blended in, and only where there are filters.
    const bool lower_again = filtered && y_scale < 0x400 && (y_offset & 0x3FF) >= y_scale && at.yf != 0;

    const uint32_t w = std::min(fetch_w, vi::kMaxFetch) * n, h = std::min(fetch_h, vi::kMaxFetch) * n;
    const bool gamma_on = options.vi.gamma && (status & kGammaEn);
    const bool gamma_dither = options.vi.gamma_dither && (status & kGammaDitherEn);
    // The dither's bits of each channel's noise byte: 0 to 63 under gamma's square root, else 0 or 1.
    const uint32_t dither_mask = gamma_dither ? (gamma_on ? vi::kGammaDitherLevels - 1 : 1) : 0;
    // A field whose y step is 2 or more passes over the other field's lines of a shared framebuffer of
    // twice the lines: its fetch holds the whole frame already, and doubling it would show every line
    // twice. Only a field fetched at its own height is deinterlaced.
    const bool serrate = options.vi.serrate && (status & kSerrate) && y_scale < kFieldSkipsLines;
    // Progressive pictures are drawn straight into the caller's; fields first into a scratch one.
    std::vector<RGBA>& field = serrate ? field_scratch() : pixels;
    field.resize(static_cast<size_t>(w) * h);
    // The line routines are chosen once for the picture: resampling blends when a fraction is not 0;
    // gamma's stage runs when gamma or its dither is on.
    const bool blended = at.xf != 0 || at.yf != 0, toned = gamma_on || dither_mask != 0;
    const vi::ResampleLine resample = vi::resample_line(blended);
    const vi::ToneLine tone_lines = vi::tone_line(gamma_on, dither_mask != 0);
    // Unblended, a picture line is the filtered line's pixels from at.x0 on, which gamma's stage can
    // take as they are where they all lie inside the fetched line (they do for every picture the
    // registers give: the columns beside it lie past its right end).
    const bool tone_reads_filtered = !blended && uint64_t{at.x0} + w <= fetch.w;
    // A progressive picture's copy takes each line as it is made; a field's, the woven picture.
    RGBA* const copy_lines = copy && !serrate ? (*copy)(static_cast<size_t>(w) * h) : nullptr;
    // A large picture copied out is made in the caller's room, where it is read next, and the kept
    // one written past the caches (so its lines are not first read from memory to be written over).
    const bool stream_kept = copy_lines && uint64_t{w} * h >= kStreamedKeptPixels;
    // Every stage runs a line at a time, each band of picture lines from the fetch on: a band fetches
    // and filters the line above its first and the lines below its last itself, as the band beside it
    // does, so that no stage waits for another band's lines.
    vi::by_line_bands(bands, h, uint64_t{w} * h, [&](uint32_t j0, uint32_t j1) {
        BandLines& lines = zrv::per_thread<BandLines>();
        lines.console.index = -1;
        lines.fetched.reset(fetch.w);
        lines.fetched_top5.reset(fetch.w);
        lines.filtered.reset(fetch.w);
        lines.filtered_again.reset(fetch.w);
        const int64_t last = int64_t{fetch.h} - 1;
        auto fetched = [&](int64_t y) {
            return lines.fetched.get(std::clamp<int64_t>(y, 0, last),
                                     [&](int64_t k, vi::Px* out) { fetch.line(static_cast<uint32_t>(k), out, lines.console); });
        };
        // Fetched line y's top five bits, for the dither filter.
        auto fetched_top5 = [&](int64_t y) {
            const int64_t k = std::clamp<int64_t>(y, 0, last);
            return lines.fetched_top5.get(k, [&](int64_t, vi::Px* out) { vi::top_five_bits(fetched(k), fetch.w, out); });
        };
        // Filtered line y; `again`, as the lower line of a pair blended a second time, which divot
        // then takes as it was filtered for it.
        auto filtered_line = [&](int64_t y, bool again) -> const vi::Px* {
            if (!filtered) return fetched(y);
            auto filter = [&](int64_t k, vi::Px* out) {
                const vi::Px* top5[3] = {};
                if (top5_lines)
                    for (int r = 0; r < 3; ++r) top5[r] = fetched_top5(k - 1 + r);
                const vi::Px* const rows[3] = {fetched(k - 1), fetched(k), fetched(k + 1)};
                vi::filter_line(rows, top5_lines ? top5 : nullptr, fetch.w, edge_filters, dither_filter, again, out);
                if (divot) vi::divot_line(out, fetch.w);
            };
            const int64_t k = std::clamp<int64_t>(y, 0, last);
            return again ? lines.filtered_again.get(k, filter) : lines.filtered.get(k, filter);
        };
        for (uint32_t j = j0; j < j1; ++j) {
            const int64_t y = int64_t{j} + at.y0;
            const vi::Px* r0 = filtered_line(y, false);
            const vi::Px* r1 = filtered_line(y + 1, lower_again && j > 0);
            RGBA* const kept = &field[static_cast<size_t>(j) * w];
            RGBA* const line = stream_kept ? copy_lines + static_cast<size_t>(j) * w : kept;
            if (toned && tone_reads_filtered) {
                tone_lines(r0 + at.x0, line, w, j, dither_mask);
            } else {
                resample(r0, r1, fetch.w, at, w, line);
                if (toned) tone_lines(line, line, w, j, dither_mask);
            }
            if (stream_kept)
                stream_copy(line, w, kept);
            else if (copy_lines)
                std::memcpy(copy_lines + static_cast<size_t>(j) * w, line, size_t{w} * sizeof(RGBA));
        }
        // Streamed stores are ordered by nothing else: they are all done before the band is.
        if (stream_kept) _mm_sfence();
    });

    if (!serrate) {
        width = w;
        height = h;
        return true;
    }
    const uint32_t odd = regs[kViVCurrent] & 1;
    const size_t picture = static_cast<size_t>(w) * h * 2;
    const bool weave_onto = !options.upscale_deinterlacing && previous && previous->size() == picture;
    // Woven onto itself (the previous picture is the one written), the other field's lines stay.
    const bool in_place = previous == &pixels;
    pixels.resize(picture);
    // Upscaled, a console picture line is n lines of the picture.
    for (uint32_t k = 0; k < h * 2; ++k) {
        RGBA* line = &pixels[static_cast<size_t>(k) * w];
        const uint32_t console_line = k / n, part = k % n;
        if (options.upscale_deinterlacing) {
            // Field 1 sits half a console field line below field 0: one console picture line, which
            // is n lines of this picture when upscaled.
            uint32_t j = k < odd * n ? 0 : (k - odd * n) >> 1;
            std::copy_n(&field[static_cast<size_t>(std::min(j, h - 1)) * w], w, line);
        } else if ((console_line & 1) == odd || !weave_onto) {
            std::copy_n(&field[static_cast<size_t>((console_line >> 1) * n + part) * w], w, line);
        } else if (!in_place) {
            std::copy_n(&(*previous)[static_cast<size_t>(k) * w], w, line);
        }
    }
    width = w;
    height = h * 2;
    if (copy) std::copy_n(pixels.data(), picture, (*copy)(picture));
    return true;
}

}  // namespace rdp
