#include "setup/setup_text_fit.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "setup/setup_pages.h"
#include "setup/setup_scale.h"

namespace zrv::setup {

namespace {

constexpr float kContentRight = 1004;  // design units: the right edge of the content column
// A text's box is 1.6 sizes tall, but its letters take the upper 1.3: a control that starts just
// above the box's foot does not stand on the text's line.
constexpr float kLineHeight = 1.3f;
// However a text measures, it is never drawn below this share of its size: a text that would need
// more is one the layout must give more room (it then ends in an ellipsis).
constexpr float kSmallestShare = 0.5f;
constexpr int kSearchSteps = 12;

// Records what a paint draws, nothing else.
struct TextCollector final : SetupPainter {
    std::vector<TextSpec> texts;
    void gradient_rect(const RectF&, uint32_t, uint32_t, bool) override {}
    void fill_rect(const RectF&, uint32_t) override {}
    bool has_picture() const override { return false; }
    void picture(const RectF&) override {}
    void rounded_rect(const RectF&, float, uint32_t, uint32_t, uint32_t, float) override {}
    void fill_circle(const RectF&, uint32_t) override {}
    void ring(const RectF&, uint32_t, float) override {}
    void line(float, float, float, float, uint32_t, float) override {}
    void text(const TextSpec& t) override { texts.push_back(t); }
};

bool on_line(float top, float bottom, float y, float height) { return y < bottom && y + height > top; }

// The states whose texts differ, one change at a time from the screen's own.
std::vector<SetupState> text_states(const SetupState& current) {
    std::vector<SetupState> states;
    SetupState base = current;
    base.hover_id = -1;
    base.device_name[0] = '\0';
    const auto add = [&](int32_t page, const std::function<void(SetupState&)>& change) {
        SetupState s = base;
        s.page = page;
        change(s);
        states.push_back(std::move(s));
    };
    for (int32_t shortcut = 0; shortcut <= 2; shortcut++) add(kPageMain, [&](SetupState& s) { s.shortcut_state = shortcut; });
    for (int32_t mode = 0; mode <= 1; mode++) {
        for (int32_t choice = 0; choice < 4; choice++) {
            add(kPageImage, [&](SetupState& s) {
                s.mode = mode;
                s.image_choice.fill(choice);
            });
        }
    }
    for (int32_t scheme = 0; scheme < kSchemeCount; scheme++) {
        for (int32_t saved = 0; saved <= 1; saved++) {
            add(kPageControls, [&](SetupState& s) {
                s.edit_scheme = scheme;
                s.mapping_saved = saved;
            });
        }
        for (uint8_t pad = 0; pad <= 1; pad++) {
            add(kPageControls, [&](SetupState& s) {
                s.edit_scheme = scheme;
                s.capture_action = 0;
                s.capture_pad_present = pad;
            });
        }
    }
    add(kPageWizard, [](SetupState& s) { s.wizard_device_present = 0; });
    for (int32_t step = 0; step < kWizardStepCount; step++) {
        for (uint8_t waiting = 0; waiting <= 1; waiting++) {
            add(kPageWizard, [&](SetupState& s) {
                s.wizard_device_present = 1;
                s.wizard_step = step;
                s.wizard_waiting_release = waiting;
            });
        }
    }
    return states;
}

}  // namespace

std::vector<PlacedText> place_texts(const std::vector<TextSpec>& texts, const std::vector<HitRect>& hits,
                                    float right_edge) {
    std::vector<PlacedText> placed;
    for (const TextSpec& t : texts) {
        if (t.width > 0) {
            placed.push_back({t, t.width});
            continue;
        }
        const float top = t.y, bottom = t.y + t.size * kLineHeight;
        float room = right_edge - t.x;
        for (const HitRect& h : hits) {
            if (h.x > t.x && on_line(top, bottom, h.y, h.height)) room = std::min(room, h.x - t.x);
        }
        for (const TextSpec& other : texts) {
            if (other.width > 0 && other.x > t.x && on_line(top, bottom, other.y, other.size * kLineHeight))
                room = std::min(room, other.x - t.x);
        }
        placed.push_back({t, room});
    }
    return placed;
}

std::vector<PlacedText> page_texts() {
    SetupState& st = setup_state();
    const std::vector<HitRect> hits = st.hits;
    TextCollector collector;
    paint_setup_screen(collector, kDesignWidth * st.scale, kDesignHeight * st.scale);
    std::vector<PlacedText> placed = place_texts(collector.texts, st.hits, kContentRight * st.scale);
    st.hits = hits;
    return placed;
}

std::vector<PlacedText> survey_page_texts() {
    SetupState& st = setup_state();
    const SetupState saved = st;
    std::vector<PlacedText> all;
    // Most texts are the same in every state: each is kept once.
    std::set<std::tuple<std::string, std::string, float, int32_t, float>> seen;
    for (const SetupState& state : text_states(saved)) {
        st = state;
        for (const PlacedText& p : page_texts()) {
            if (p.spec.text.empty()) continue;
            if (seen.emplace(p.spec.text, p.spec.family, p.spec.size, p.spec.style, p.room).second) all.push_back(p);
        }
    }
    st = saved;
    return all;
}

float fitted_factor(const TextSpec& text, float room, float factor, const MeasureText& measure) {
    if (measure(text, factor) <= room) return factor;
    // Widths do not follow the size exactly (drawn sizes snap to whole pixels), so the factor is
    // searched for, keeping the largest one seen to fit.
    float fits = factor * kSmallestShare, too_large = factor;
    for (int step = 0; step < kSearchSteps; step++) {
        const float middle = (fits + too_large) / 2;
        (measure(text, middle) <= room ? fits : too_large) = middle;
    }
    return fits;
}

}  // namespace zrv::setup
