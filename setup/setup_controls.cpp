/*
 * Draws the setup screen's buttons, cards and option rows through a SetupPainter and records where
 * they can be clicked. A control adds its rectangle and id to the shared hit list, picks colours
 * from its hover, selected or disabled state, then paints shape before text so the text lies on
 * top. Scale and hover come from SetupState, so both must be up to date before drawing starts. The
 * ids are the ones setup_command understands.
 */
#include "setup/setup_controls.h"

#include "setup/setup_palette.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace fc = fixed_colour;

namespace {

float scale() { return setup_state().scale; }
// Compares with the one hovered id in the shared state, so two controls drawn under the same id
// would light up together.
bool hovered(int32_t id) { return setup_state().hover_id == id; }

uint32_t selectable_fill(int32_t id, bool selected) {
    // Selection wins over hover: a selected control keeps its fill under the mouse.
    if (selected) return argb(SetupColor::PanelSelected);
    return argb(hovered(id) ? SetupColor::PanelHover : SetupColor::Panel);
}

}  // namespace

// Rectangles are appended in drawing order, in the same pixels the control is drawn with.
void add_hit_rect(const RectF& r, int32_t id) { setup_state().hits.push_back({r.x, r.y, r.width, r.height, id}); }

void draw_text(SetupPainter& p, const std::string& text, const char* family, float size, int32_t style,
               uint32_t colour, float x, float y, float width, int32_t align) {
    p.text({text, family, size, style, colour, x, y, width, align});
}

// Half the height as corner radius gives fully round ends. Passing one colour as both fills keeps
// the chip flat. The 19 units subtracted from the height centre the text line: a chip 30 high at
// scale 1 starts its text 5.5 pixels down.
void draw_chip_button(SetupPainter& p, int32_t id, const RectF& r, const std::string& text) {
    add_hit_rect(r, id);
    const float s = scale();
    const bool hover = hovered(id);
    const uint32_t fill = hover ? fc::kChipHoverFill : argb(SetupColor::Panel);
    p.rounded_rect(r, 0.5f * r.height, fill, fill, hover ? argb(SetupColor::Accent) : fc::kChipBorder, 1.2f * s);
    draw_text(p, text, "Segoe UI", 12 * s, kBold, argb(hover ? SetupColor::Accent : SetupColor::Text), r.x,
              r.y + (r.height - 19 * s) / 2, r.width, kAlignCentre);
}

void draw_option_card(SetupPainter& p, int32_t id, const RectF& r, bool selected, const std::string& key_label,
                      const std::string& title, const std::string& line1, const std::string& line2) {
    add_hit_rect(r, id);
    const float s = scale();
    const uint32_t fill = selectable_fill(id, selected);
    // A selected card gets a border twice as thick as an unselected one, as well as the accent
    // colour.
    if (selected)
        p.rounded_rect(r, 10 * s, fill, fill, argb(SetupColor::Accent), 2 * s);
    else
        p.rounded_rect(r, 10 * s, fill, fill, fc::kBorder, s);
    // The radio mark is centred 26 units from the left edge. Ring and dot are placed by half their
    // own size, so they share that centre: at scale 1 the ring starts 17 pixels in and the dot
    // 21.5.
    const float cx = r.x + 26 * s, cy = r.y + r.height / 2;
    const float ring = 18 * s, dot = 9 * s;
    p.ring({cx - ring / 2, cy - ring / 2, ring, ring}, argb(selected ? SetupColor::Accent : SetupColor::Muted), 2 * s);
    if (selected) p.fill_circle({cx - dot / 2, cy - dot / 2, dot, dot}, argb(SetupColor::Accent));
    draw_text(p, title, "Impact", 21 * s, kRegular, argb(selected ? SetupColor::Accent : SetupColor::Text),
              r.x + 52 * s, r.y + 8 * s);
    // The label's box starts 150 units before the right edge and is 138 wide, so right-aligned
    // text ends 12 units inside the card.
    draw_text(p, key_label, "Segoe UI", 11 * s, kBold, argb(SetupColor::Muted), r.x + r.width - 150 * s,
              r.y + 12 * s, 138 * s, kAlignRight);
    // The 64 units taken off are the 52 of the left indent and 12 of right margin.
    draw_text(p, line1, "Segoe UI", 12.5f * s, kRegular, argb(SetupColor::Text), r.x + 52 * s, r.y + 36 * s,
              r.width - 64 * s);
    draw_text(p, line2, "Segoe UI", 12.5f * s, kRegular, argb(SetupColor::Muted), r.x + 52 * s, r.y + 55 * s,
              r.width - 64 * s);
}

void draw_big_button(SetupPainter& p, int32_t id, const RectF& r, const std::string& text, bool primary) {
    add_hit_rect(r, id);
    const float s = scale();
    const bool hover = hovered(id);
    // The primary button passes two different fill colours and no border; the plain one is flat
    // with a thin border.
    if (primary) {
        if (hover)
            p.rounded_rect(r, 8 * s, fc::kPrimaryLight, argb(SetupColor::Accent), 0, 0);
        else
            p.rounded_rect(r, 8 * s, argb(SetupColor::Accent), fc::kPrimaryDark, 0, 0);
        draw_text(p, text, "Impact", 24 * s, kRegular, fc::kPrimaryText, r.x, r.y + 9 * s, r.width, kAlignCentre);
    } else {
        const uint32_t fill = argb(hover ? SetupColor::PanelHover : SetupColor::Panel);
        p.rounded_rect(r, 8 * s, fill, fill, fc::kBorder, s);
        draw_text(p, text, "Segoe UI", 16 * s, kBold, argb(SetupColor::Text), r.x, r.y + 13 * s, r.width,
                  kAlignCentre);
    }
}

// A disabled segment still registers its rectangle and keeps its hover fill, so a click on it
// reaches setup_command like any other. Being disabled changes its text and, when selected, its
// border colour.
void draw_segment(SetupPainter& p, int32_t id, const RectF& r, const std::string& text, bool selected, bool disabled) {
    add_hit_rect(r, id);
    const float s = scale();
    const uint32_t fill = selectable_fill(id, selected);
    if (!selected)
        p.rounded_rect(r, 8 * s, fill, fill, fc::kBorder, s);
    else
        p.rounded_rect(r, 8 * s, fill, fill, disabled ? fc::kDisabledSelectedBorder : argb(SetupColor::Accent), 2 * s);
    uint32_t colour = argb(SetupColor::Text);
    // The combined case has to be tested first, or a disabled selected segment would get the plain
    // dim colour.
    if (disabled && selected)
        colour = fc::kDisabledSelectedText;
    else if (disabled)
        colour = argb(SetupColor::Dim);
    else if (selected)
        colour = argb(SetupColor::Accent);
    draw_text(p, text, "Segoe UI", 13 * s, kBold, colour, r.x, r.y + (r.height - 21 * s) / 2, r.width, kAlignCentre);
}

// Unlike the other controls, it takes a position in design units and scales it itself. The row
// number also picks the entry of image_choice and forms the segment ids, so it must match the row
// setup_command decodes.
void draw_option_row(SetupPainter& p, int row, float top, const std::string& heading, const char* const* labels,
                     int count, const std::string& description, bool disabled) {
    const float s = scale();
    draw_text(p, heading, "Segoe UI", 12 * s, kBold, argb(SetupColor::Alert), 513 * s, top * s);
    // The segments share 491 units less the 8-unit gaps between them. Four at scale 1 are (491 -
    // 24) / 4 = 116.75 wide, and the second starts at 513 + 124.75 = 637.75. count must be at
    // least 1.
    const float width = (491 * s - (count - 1) * 8 * s) / count;
    const int32_t choice = setup_state().image_choice[row];
    for (int i = 0; i < count; i++)
        draw_segment(p, 100 + 10 * row + i, {513 * s + i * (width + 8 * s), (top + 19) * s, width, 30 * s}, labels[i],
                     i == choice, disabled);
    // Segments start 19 units below top and are 30 high, so the description at 53 leaves a gap of
    // 4.
    draw_text(p, description, "Segoe UI", 12 * s, kRegular, argb(disabled ? SetupColor::Dim : SetupColor::Muted),
              513 * s, (top + 53) * s, 491 * s);
}

}  // namespace zrv::setup
