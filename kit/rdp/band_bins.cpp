// Which primitives each band of a pool pass draws. Made once per pass on the caller's thread, so
// that a band walks only the primitives that may reach its lines rather than every one of the
// batch: each band's list keeps the batch's order, so its pixels are still written in command order.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

bool primitive_lines(const Primitive& p, const RenderState& st, int32_t& first, int32_t& last) {
    const Scissor& sc = st.scissor;
    int32_t top, bottom;  // sub-scanlines, bottom exclusive
    if (p.kind == Primitive::kTriangle) {
        top = p.tri.yh;
        bottom = p.tri.yl;
    } else {
        top = p.rect.yh;
        // Fill and copy modes draw the line holding YL too.
        bottom = st.modes.cycle_type >= kCopy ? (p.rect.yl | 3) + 1 : p.rect.yl;
    }
    top = std::max(top, sc.yh);
    bottom = std::min(bottom, sc.yl);
    if (top >= bottom) return false;
    first = std::max(top >> 2, 0);
    last = (bottom - 1) >> 2;
    return last >= first;
}

void BandBins::clear() {
    first_line.clear();
    last_line.clear();
}

void BandBins::add(int32_t first, int32_t last) {
    first_line.push_back(first);
    last_line.push_back(last);
}

void BandBins::add_all() { add(INT32_MIN, INT32_MAX); }

void BandBins::add_lines(const Primitive& p, const RenderState& st, unsigned scale) {
    int32_t first, last;
    if (!primitive_lines(p, st, first, last)) {
        add(0, -1);  // draws no line: in no band
        return;
    }
    // A console line is `scale` upscaled lines; a line of margin each way costs a band nothing but a
    // walk that finds no line of its own. A scissor above the image leaves lines unclamped: all bands.
    const int64_t n = scale;
    const int64_t top = std::max<int64_t>(int64_t{first} - 1, 0) * n, bottom = (int64_t{last} + 2) * n - 1;
    if (st.scissor.yh < 0 || bottom > INT32_MAX) {
        add_all();
        return;
    }
    add(static_cast<int32_t>(top), static_cast<int32_t>(bottom));
}

bool BandBins::reaches(size_t i, unsigned band, unsigned count) const {
    const int32_t first = first_line[i], last = last_line[i];
    if (last < first) return false;
    if (first < 0) return true;
    const uint32_t c0 = static_cast<uint32_t>(first) >> 3, c1 = static_cast<uint32_t>(last) >> 3;
    // The first of the item's chunks of eight lines that is dealt to the band.
    const uint32_t to_band = (band + count - c0 % count) % count;
    return c1 - c0 >= to_band;
}

void BandBins::deal(unsigned count) {
    bands = count;
    const size_t n = first_line.size();
    // The bands an item reaches: its chunks of eight lines, dealt round the bands as Band deals them;
    // an item of `count` chunks or more (or above line 0, where chunks are dealt differently) reaches all.
    auto for_each_band = [&](size_t i, auto&& fn) {
        const int32_t first = first_line[i], last = last_line[i];
        if (last < first) return;
        if (first < 0) {
            for (unsigned b = 0; b < count; ++b) fn(b);
            return;
        }
        const uint32_t c0 = static_cast<uint32_t>(first) >> 3, c1 = static_cast<uint32_t>(last) >> 3;
        if (c1 - c0 + 1 >= count) {
            for (unsigned b = 0; b < count; ++b) fn(b);
            return;
        }
        for (uint32_t c = c0; c <= c1; ++c) fn(c % count);
    };
    start.assign(count + 1, 0);
    for (size_t i = 0; i < n; ++i) for_each_band(i, [&](unsigned b) { ++start[b + 1]; });
    for (unsigned b = 0; b < count; ++b) start[b + 1] += start[b];
    items.resize(start[count]);
    fill.assign(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        for_each_band(i, [&](unsigned b) { items[fill[b]++] = static_cast<uint32_t>(i); });
    busy.clear();
    for (unsigned b = 0; b < count; ++b)
        if (start[b + 1] > start[b]) busy.push_back(b);
    auto length = [&](uint32_t b) { return start[b + 1] - start[b]; };
    std::stable_sort(busy.begin(), busy.end(), [&](uint32_t a, uint32_t b) { return length(a) > length(b); });
}

}  // namespace rdp
