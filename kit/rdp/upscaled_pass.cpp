// The upscaled pass: every batch the native pass has drawn into game memory is drawn again at the
// upscaler's scale into the kit's own images, with the same edges, the TMEM of its time and its
// own copy of each state. The batches wait until the worker has published the native pass's
// timeline point, so that a frame is complete for the game before its upscaled picture is.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <type_traits>

#include "kit/rdp/pipeline.h"

namespace rdp {

struct Upscaler::Job {
    std::shared_ptr<Surface> color, depth;  // both of the colour image's width, so of one scale
    unsigned scale = 1;
    uint32_t row0 = 0, row1 = 0;
    std::vector<RenderState> states;
    std::vector<Primitive> batch;
    bool band_safe = true;
    // The TMEMs the batch's states read: the copies its loads left, taken from the renderer, and a
    // copy of the renderer's own TMEM when the last states read it.
    std::vector<std::unique_ptr<TmemCopy>> tmems;
    // Set when the pass takes the job up: the views its states draw through.
    RdramView color_view, depth_view;
    // Console pixels game code wrote since the kit last drew there, to take up before drawing.
    struct Change {
        Surface* surface;
        uint32_t x, y, value;
        uint8_t hidden0, hidden1;
    };
    std::vector<Change> changes;
};

namespace {

int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A gradient per console pixel as one per upscaled pixel, rounded to the nearest. `Scale` is the
// scale as a constant where it is one of the usual ones, so that the divisions become shifts.
template <class Scale>
int32_t per_scaled_pixel(int32_t v, Scale scale) {
    const int64_t n = scale;
    return static_cast<int32_t>((int64_t{v} * 2 + (v >= 0 ? n : -n)) / (2 * n));
}

bool uses_depth(const RenderState& st) {
    return st.modes.cycle_type < kCopy && (st.modes.z_compare_en || st.modes.z_update_en);
}

// A triangle's scaled copy, with a scale of type `Scale` (a constant or a number): 1,500 triangles
// a frame are scaled before the upscaled pass can start, and dividing by a scale known only at run
// time took most of their time.
template <class Scale>
Triangle scale_triangle(const Triangle& t, Scale scale) {
    const int64_t n = scale;
    Triangle s = t;
    s.yh = saturate32(t.yh * n);
    s.ym = saturate32(t.ym * n);
    s.yl = saturate32(t.yl * n);
    // The major and middle edges start on YH's line: upscaled, that line begins `lines` upscaled
    // lines after the console line's start, where the edges and attributes have moved on.
    const int64_t y0 = t.yh & ~3, lines = ((s.yh & ~3) - y0 * n) >> 2;
    s.xh = saturate32(t.xh * n + int64_t{t.dxhdy} * lines);
    s.xm = saturate32(t.xm * n + int64_t{t.dxmdy} * lines);
    s.xl = saturate32(t.xl * n);
    auto scale_attribute = [&](int32_t& v, int32_t& dx, int32_t& de, int32_t& dy) {
        v = saturate32(v + int64_t{de} * lines / n);
        dx = per_scaled_pixel(dx, scale);
        de = per_scaled_pixel(de, scale);
        dy = per_scaled_pixel(dy, scale);
    };
    for (int c = 0; c < 4 && t.shade; ++c) scale_attribute(s.rgba[c], s.drgba_dx[c], s.drgba_de[c], s.drgba_dy[c]);
    for (int c = 0; c < 3 && t.texture; ++c) scale_attribute(s.stw[c], s.dstw_dx[c], s.dstw_de[c], s.dstw_dy[c]);
    if (t.depth) scale_attribute(s.z, s.dzdx, s.dzde, s.dzdy);
    return s;
}

}  // namespace

Triangle scaled_triangle(const Triangle& t, unsigned scale) {
    switch (scale) {
    case 2: return scale_triangle(t, std::integral_constant<int64_t, 2>{});
    case 4: return scale_triangle(t, std::integral_constant<int64_t, 4>{});
    case 8: return scale_triangle(t, std::integral_constant<int64_t, 8>{});
    default: return scale_triangle(t, int64_t{scale});
    }
}

namespace {

// A queued primitive at the scale: triangles' edges and attributes; rectangles are scaled as they are drawn.
void scale_in_place(Primitive& p, unsigned scale) {
    if (p.kind == Primitive::kTriangle) p.tri = scaled_triangle(p.tri, scale);
}

}  // namespace

Upscaler::Upscaler(RdramView native, TilePool* pool, unsigned scale, bool ss_readback, uint32_t full_scale_width)
    : native_(native), pool_(pool), scale_(scale), ss_readback_(ss_readback), full_scale_width_(full_scale_width) {}

Upscaler::~Upscaler() = default;

void Upscaler::drop_jobs() {
    pending_.clear();
    current_.reset();
    pending_primitives_ = 0;
}

void Upscaler::take_up_changes(Surface& s, uint32_t row0, uint32_t row1, Job& job) {
    row1 = std::min(row1, s.rows);
    const uint32_t bpp = s.bytes_per_pixel(), row_bytes = s.width * bpp;
    for (uint32_t y = row0; y < row1; ++y) {
        const uint32_t first = (s.addr + y * row_bytes) & ~3u, end = (s.addr + (y + 1) * row_bytes + 3) & ~3u;
        if (end <= native_.size &&
            std::equal(native_.base + first, native_.base + end, s.shadow.data() + (first - s.shadow_base)))
            continue;
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t a = s.addr + y * row_bytes + x * bpp;
            if (s.unchanged(native_, a)) continue;
            if (s.size == kSize32)
                job.changes.push_back({&s, x, y, native_.load32(a), native_.load_hidden(a), native_.load_hidden(a + 2)});
            else
                job.changes.push_back({&s, x, y, native_.load16(a), native_.load_hidden(a), 0});
        }
    }
}

void Upscaler::before_native(const std::vector<RenderState>& states, const std::vector<Primitive>& batch) {
    current_.reset();
    batch_skipped_ = false;
    take_primitives(states, batch, 0);
}

bool Upscaler::needs_new_batch(const RenderState& st, const Primitive& p) const {
    int32_t first, last;
    return current_ && !current_->depth && uses_depth(st) && primitive_lines(p, st, first, last);
}

void Upscaler::take_primitives(const std::vector<RenderState>& states, const std::vector<Primitive>& batch, size_t from) {
    if (batch_skipped_ || from >= batch.size()) return;
    // A batch draws into one colour image and one depth image: setting either draws the batch first.
    const RenderState& first_state = states.front();
    const ImageState& img = first_state.color;
    if (!active_ || (img.size != kSize16 && img.size != kSize32)) {
        batch_skipped_ = true;
        return;
    }
    Job* const open = current_.get();
    int32_t row0 = open ? static_cast<int32_t>(open->row0) : INT32_MAX, row1 = open ? static_cast<int32_t>(open->row1) : -1;
    bool depth = open && open->depth;
    for (size_t i = from; i < batch.size(); ++i) {
        const Primitive& p = batch[i];
        const RenderState& st = states[p.state];
        int32_t first, last;
        if (!primitive_lines(p, st, first, last)) continue;
        row0 = std::min(row0, first);
        row1 = std::max(row1, last + 1);
        depth |= uses_depth(st);
    }
    // Primitives that draw no line yet leave the job to the first that does.
    if (row1 <= row0) return;
    if (open && static_cast<uint32_t>(row0) == open->row0 && static_cast<uint32_t>(row1) == open->row1 &&
        depth == (open->depth != nullptr))
        return;
    auto give_up_batch = [&] {
        current_.reset();
        batch_skipped_ = true;
    };
    std::unique_ptr<Job> made = open ? nullptr : std::make_unique<Job>();
    Job& job = open ? *open : *made;
    // The rows the job held already: their changes were taken up before the native pass drew them.
    const uint32_t held0 = open ? open->row0 : 0, held1 = open ? open->row1 : 0;
    const bool held_depth = open && open->depth;
    job.color = surface_for(img.addr, img.size, img.width, static_cast<uint32_t>(row1));
    if (!job.color) return give_up_batch();
    if (depth) {
        job.depth = surface_for(first_state.z_addr & ~1u, kSize16, img.width, static_cast<uint32_t>(row1));
        if (!job.depth || !active_) return give_up_batch();
        job.depth->depth_this_frame = true;
    }
    job.color->color_this_frame = true;
    job.scale = job.color->scale;
    job.row0 = static_cast<uint32_t>(row0);
    job.row1 = static_cast<uint32_t>(row1);
    // Only the rows new to the job: the native pass has drawn none of them yet.
    auto take_up_new_rows = [&](Surface& s, bool held) {
        if (!held || held1 <= held0) {
            take_up_changes(s, job.row0, job.row1, job);
            return;
        }
        take_up_changes(s, job.row0, held0, job);
        take_up_changes(s, held1, job.row1, job);
    };
    take_up_new_rows(*job.color, open != nullptr);
    if (job.depth && job.depth != job.color) take_up_new_rows(*job.depth, held_depth);
    if (made) current_ = std::move(made);
}

std::unique_ptr<TmemCopy> Upscaler::spare_tmem() {
    if (spare_tmems_.empty()) return std::make_unique<TmemCopy>();
    std::unique_ptr<TmemCopy> copy = std::move(spare_tmems_.back());
    spare_tmems_.pop_back();
    return copy;
}

void Upscaler::after_native(std::vector<RenderState>& states, std::vector<Primitive>& batch, bool band_safe,
                            std::vector<std::unique_ptr<TmemCopy>>& tmem_copies, size_t copies_used) {
    batch_skipped_ = false;
    if (!current_) return;
    Job& job = *current_;
    // The states keep reading the TMEM copies the batch's loads left, which the job takes, handing
    // the renderer spare ones for its next batch. The states after the last copy read the
    // renderer's own TMEM, which later loads change: they read a copy of their own.
    for (size_t i = 0; i < copies_used; ++i) {
        job.tmems.push_back(std::move(tmem_copies[i]));
        tmem_copies[i] = spare_tmem();
    }
    const uint8_t* const last_copy = copies_used > 0 ? job.tmems.back()->bytes.data() : nullptr;
    if (!states.empty() && states.back().tmem != last_copy) {
        const uint8_t* const live = states.back().tmem;
        std::unique_ptr<TmemCopy> copy = spare_tmem();
        std::copy(live, live + kTmemSize, copy->bytes.begin());
        copy->version = next_state_serial();
        // The palette's bytes are the live TMEM's, of its palette's version.
        const SharedPalette* const live_palette = states.back().shared_palette;
        copy->palette.version = live_palette ? live_palette->version : copy->version;
        for (auto st = states.rbegin(); st != states.rend() && st->tmem == live; ++st) {
            st->tmem = copy->bytes.data();
            st->tmem_version = &copy->version;
            st->shared_palette = &copy->palette;
        }
        job.tmems.push_back(std::move(copy));
    }
    // From here on game memory holds what this batch drew: what differs later, someone else wrote.
    refresh_shadow(*job.color, job.row0, job.row1);
    if (job.depth) refresh_shadow(*job.depth, job.row0, job.row1);
    job.states.swap(states);
    job.batch.swap(batch);
    // The renderer fills a batch and a state list drawn before, so that their room is not made anew
    // for every batch: a menu's batch holds hundreds of states, and the Windows build's heap hands
    // such a block back to the system when it is freed, so that growing it again faulted in every
    // page of it at every batch.
    if (!spare_batches_.empty()) {
        batch.swap(spare_batches_.back());
        spare_batches_.pop_back();
    }
    if (!spare_states_.empty()) {
        states.swap(spare_states_.back());
        spare_states_.pop_back();
    }
    job.band_safe = band_safe;
    pending_primitives_ += job.batch.size();
    pending_.push_back(std::move(current_));
    if (pending_primitives_ >= kMaxPendingPrimitives) run_pending();
}

void Upscaler::run_pending() {
    if (active_) {
        // Runs of band-safe jobs are drawn in one pass of the pool, each band walking the jobs in order:
        // a band's rows see the same commands in the same order as on one thread, and the threads wait
        // for one another once per run rather than once per batch.
        for (size_t first = 0; first < pending_.size();) {
            size_t end = first + 1;
            if (pending_[first]->band_safe)
                while (end < pending_.size() && pending_[end]->band_safe) ++end;
            const bool pooled = pool_ && pool_->size() > 1 && pending_[first]->band_safe;
            bins_.clear();
            bin_items_.clear();
            for (size_t k = first; k < end; ++k) {
                if (pooled) bin_job(k);
                prepare_job(*pending_[k]);
                // A pooled run scales its primitives in its first jobs.
                if (!pooled)
                    for (Primitive& p : pending_[k]->batch) scale_in_place(p, pending_[k]->scale);
            }
            draw_jobs(first, end, pooled);
            first = end;
        }
    }
    for (auto& job : pending_) {
        job->batch.clear();
        if (spare_batches_.size() < 4) spare_batches_.push_back(std::move(job->batch));
        job->states.clear();
        if (spare_states_.size() < 4) spare_states_.push_back(std::move(job->states));
        for (auto& copy : job->tmems)
            if (spare_tmems_.size() < kMaxTmemCopies) spare_tmems_.push_back(std::move(copy));
    }
    pending_.clear();
    pending_primitives_ = 0;
}

// Before the job's states are scaled: its primitives' lines from their console lines.
void Upscaler::bin_job(size_t k) {
    const Job& job = *pending_[k];
    const uint32_t job_index = static_cast<uint32_t>(k);
    if (!job.changes.empty()) {
        bins_.add_all();
        bin_items_.push_back({job_index, kChangesItem});
    }
    for (size_t i = 0; i < job.batch.size(); ++i) {
        const Primitive& p = job.batch[i];
        bins_.add_lines(p, job.states[p.state], job.scale);
        bin_items_.push_back({job_index, static_cast<uint32_t>(i)});
    }
}

void Upscaler::prepare_job(Job& job) {
    const unsigned n = job.scale;
    job.color_view = job.color->view();
    const bool own_depth = job.depth && job.depth != job.color;
    if (own_depth) job.depth_view = job.depth->view();
    for (size_t i = 0; i < job.states.size(); ++i) {
        RenderState& st = job.states[i];
        st.serial = next_state_serial();
        st.scale = static_cast<uint8_t>(n);
        st.color.addr = 0;
        st.color.width = job.color->width * n;
        st.z_addr = 0;
        st.depth_mem = own_depth ? &job.depth_view : nullptr;
        const int32_t sn = static_cast<int32_t>(n);
        st.scissor.xh *= sn;
        st.scissor.yh *= sn;
        st.scissor.xl *= sn;
        st.scissor.yl *= sn;
    }
}

void Upscaler::draw_jobs(size_t first, size_t end, bool pooled) {
    auto draw_changes = [&](const Job& job, Band band) {
        // A console pixel's block is n lines, inside one band's eight: n divides 8.
        const unsigned n = job.scale;
        for (const Job::Change& c : job.changes)
            if (band.owns(static_cast<int32_t>(c.y * n)))
                replicate_pixel(*c.surface, n, c.x, c.y, c.value, c.hidden0, c.hidden1);
    };
    auto draw = [](const Job& job, const Primitive& p, Band band) {
        draw_primitive(job.color_view, job.states[p.state], p, band);
    };
    if (!pooled) {
        for (size_t k = first; k < end; ++k) {
            const Job& job = *pending_[k];
            draw_changes(job, Band{});
            for (const Primitive& p : job.batch) draw(job, p, Band{});
        }
        return;
    }
    // More bands than threads, so that a thread the system holds up leaves its share to the others.
    // A frame's whole upscaled pass is one run, and the threads finish together only if the last
    // band each takes is short: sixteen bands a thread make each band one chunk of eight lines at 4x
    // (960 lines), and the busiest go first. A primitive reaches as many bands as with fewer, larger
    // ones, so its set-ups stay as many. Each band walks only the items that reach its lines.
    const unsigned count = pool_->size() * 16;
    bins_.deal(count);
    // Scaling a frame's 1,500 triangles took a fifth of a millisecond before the pass could start:
    // the run's first jobs scale a slice of the run's items each, and the bands, taken after them,
    // start once every slice is done. Jobs are taken in order, so a band waits only for slices
    // that threads are already scaling.
    const unsigned slices = pool_->size();
    std::atomic<unsigned> scaled{0};
    pool_->run(
        [&](unsigned task) {
            if (task < slices) {
                const size_t items = bin_items_.size(), from = items * task / slices, to = items * (task + 1) / slices;
                for (size_t k = from; k < to; ++k) {
                    const BinItem item = bin_items_[k];
                    if (item.primitive != kChangesItem) {
                        Job& job = *pending_[item.job];
                        scale_in_place(job.batch[item.primitive], job.scale);
                    }
                }
                scaled.fetch_add(1, std::memory_order_release);
                return;
            }
            while (scaled.load(std::memory_order_acquire) < slices) _mm_pause();
            const unsigned index = bins_.busy[task - slices];
            const Band band{index, count};
            for (uint32_t k = bins_.start[index]; k < bins_.start[index + 1]; ++k) {
                const BinItem item = bin_items_[bins_.items[k]];
                const Job& job = *pending_[item.job];
                if (item.primitive == kChangesItem)
                    draw_changes(job, band);
                else
                    draw(job, job.batch[item.primitive], band);
            }
        },
        slices + static_cast<unsigned>(bins_.busy.size()));
}

}  // namespace rdp
