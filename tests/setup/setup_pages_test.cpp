// The four pages as drawn: the clickable rectangles each registers (in drawing order, at any scale),
// and the looks that follow the screen's state.
#include <gtest/gtest.h>

#include <algorithm>

#include "setup/setup_commands.h"
#include "setup/setup_input.h"
#include "setup/setup_pages.h"
#include "setup/setup_palette.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

// What the tests keep of a rounded_rect call; the radius and the second fill colour are dropped.
struct Shape {
    RectF r;
    uint32_t fill, border;
    float border_width;
};

// Stands in for the real painter and draws nothing. Texts, rounded rectangles and pictures are
// stored in drawing order, circles and lines are just counted, and the other calls are ignored.
struct RecordingPainter final : SetupPainter {
    bool picture_present = true;
    std::vector<TextSpec> texts;
    std::vector<Shape> shapes;
    std::vector<RectF> pictures;
    int dots = 0, strikes = 0;

    void gradient_rect(const RectF&, uint32_t, uint32_t, bool) override {}
    void fill_rect(const RectF&, uint32_t) override {}
    bool has_picture() const override { return picture_present; }
    void picture(const RectF& r) override { pictures.push_back(r); }
    void rounded_rect(const RectF& r, float, uint32_t fill, uint32_t, uint32_t border, float width) override {
        shapes.push_back({r, fill, border, width});
    }
    void fill_circle(const RectF&, uint32_t) override { dots++; }
    void ring(const RectF&, uint32_t, float) override {}
    void line(float, float, float, float, uint32_t, float) override { strikes++; }
    void text(const TextSpec& t) override { texts.push_back(t); }

    // Matches the whole text and returns the first one drawn, or nullptr. The pointer leads into
    // texts, so it is good only while this painter lives and draws no more.
    const TextSpec* find_text(const std::string& content) const {
        for (const TextSpec& t : texts)
            if (t.text == content) return &t;
        return nullptr;
    }
};

// The two shares of the 491-wide column: 304.42 and 186.58. Where two buttons stand side by side,
// the second one gives up the 14-unit gap from its own share.
constexpr float kW62 = 491 * 0.62f;
constexpr float kW38 = 491 * 0.38f;

// The rectangles of each page in design units, as its layout places them.
std::vector<HitRect> expected_hits(int32_t page) {
    // The order of the add calls is part of the expectation, because the test compares the lists
    // index by index. A page without a case gives an empty list.
    std::vector<HitRect> hits;
    const auto add = [&](float x, float y, float w, float h, int32_t id) { hits.push_back({x, y, w, h, id}); };
    switch (page) {
    case kPageMain:
        add(790, 32, 214, 26, 8);
        add(880, 104, 124, 26, 6);
        add(513, 138, 491, 78, 0);
        add(513, 226, 491, 78, 1);
        add(854, 330, 150, 26, 7);
        add(513, 362, 491, 78, 2);
        add(513, 450, 491, 78, 3);
        add(513, 562, kW62, 48, 4);
        // Starts at 513 + 304.42 + 14 = 831.42 and is 172.58 wide, so its right edge is at 1004,
        // the same as the cards above.
        add(513 + kW62 + 14, 562, kW38 - 14, 48, 5);
        add(814, 612, 190, 22, 9);
        break;
    case kPageImage: {
        // Number of buttons in each of the six rows.
        const int counts[] = {4, 2, 2, 4, 2, 2};
        for (int row = 0; row < 6; row++) {
            // The buttons share what the 8-unit gaps leave: four get (491 - 24) / 4 = 116.75 each,
            // two get (491 - 8) / 2 = 241.5.
            const float w = (491.0f - (counts[row] - 1) * 8.0f) / counts[row];
            // The id carries the row and the position: the second button of row 2 is 100 + 20 + 1
            // = 121, at y = 134 + 144 + 19 = 297.
            for (int i = 0; i < counts[row]; i++) add(513 + i * (w + 8), 134 + 72 * row + 19, w, 30, 100 + 10 * row + i);
        }
        add(513, 570, kW62, 44, 12);
        add(513 + kW62 + 14, 570, kW38 - 14, 44, 13);
        break;
    }
    case kPageControls:
        add(794, 98, 210, 26, 10);
        add(513, 134, 241.5f, 34, 14);
        add(762.5f, 134, 241.5f, 34, 15);
        // Six rows, 52 units apart. Each registers its left button (210 + k), then the wide middle
        // one (200 + k), then the right one (220 + k), so the ids don't rise in drawing order.
        for (int k = 0; k < 6; k++) {
            const float y = 198 + 52 * k;
            add(770, y + 8, 30, 30, 210 + k);
            add(806, y + 8, 150, 30, 200 + k);
            add(962, y + 8, 30, 30, 220 + k);
        }
        add(513, 570, kW62, 44, 12);
        add(513 + kW62 + 14, 570, kW38 - 14, 44, 13);
        break;
    case kPageWizard:
        // Here the narrow button comes first and the wide one second, the reverse of the image and
        // controls pages.
        add(513, 570, kW38, 44, 11);
        add(513 + kW38 + 14, 570, kW62 - 14, 44, 12);
        break;
    default: break;
    }
    return hits;
}

class SetupPages : public SetupScreen {
protected:
    // Sets the page and scale in the shared screen state, then paints on a canvas grown by the
    // same scale: 0.45 gives 468 by 288. The drawing is returned, while the clickable rectangles
    // stay in st().hits until the next paint.
    RecordingPainter paint(int32_t page, float scale = 1.0f) {
        st().page = page;
        st().scale = scale;
        RecordingPainter p;
        paint_setup_screen(p, 1040 * scale, 640 * scale);
        return p;
    }
};

TEST_F(SetupPages, EveryPageRegistersItsControlsInOrderAtAnyScale) {
    open();
    for (const float scale : {1.0f, 0.45f, 1.5f}) {
        for (const int32_t page : {kPageMain, kPageImage, kPageControls, kPageWizard}) {
            SCOPED_TRACE(testing::Message() << "page " << page << " scale " << scale);
            paint(page, scale);
            const std::vector<HitRect> expected = expected_hits(page);
            // The loop below indexes both lists, so a different count must end the test here.
            ASSERT_EQ(st().hits.size(), expected.size());
            for (size_t i = 0; i < expected.size(); i++) {
                const HitRect& got = st().hits[i];
                const HitRect& want = expected[i];
                EXPECT_EQ(got.id, want.id) << i;
                // Ids must match exactly, but the positions went through float multiplication, so
                // a hundredth of a pixel is allowed.
                EXPECT_NEAR(got.x, want.x * scale, 0.01f) << "id " << want.id;
                EXPECT_NEAR(got.y, want.y * scale, 0.01f) << "id " << want.id;
                EXPECT_NEAR(got.width, want.width * scale, 0.01f) << "id " << want.id;
                EXPECT_NEAR(got.height, want.height * scale, 0.01f) << "id " << want.id;
            }
        }
    }
}

TEST_F(SetupPages, EveryPaintStartsAFreshHitListAndTheMouseFindsItsControls) {
    open();
    paint(kPageMain);
    // Painted twice on purpose: if the list were appended to, the 10 controls of the main page
    // would become 20.
    paint(kPageMain);
    EXPECT_EQ(st().hits.size(), expected_hits(kPageMain).size());
    // At scale 1 window pixels equal design units. Id 4 covers x 513 to 817.42 and y 562 to 610,
    // so (600, 580) falls inside. The mouse calls look the point up in the list the last paint
    // left.
    setup_mouse_move(600, 580);  // inside JOGAR
    EXPECT_EQ(st().hover_id, 4);
    setup_left_click(520, 150);  // the LEGACY card
    EXPECT_EQ(st().mode, 0);
}

TEST_F(SetupPages, LegacyRowsOfTheImagePageLookDisabledButStillAnswer) {
    shell::Settings settings;
    open(settings);
    st().mode = 0;
    // Choice 2 is the third button of the row, which has id 102.
    st().image_choice[kImageRowResolution] = 2;
    RecordingPainter p = paint(kPageImage);
    ASSERT_NE(p.find_text("RESOLUÇÃO INTERNA   (só vale no modo Enhanced)"), nullptr);
    ASSERT_NE(p.find_text("TEXTURAS   (só vale no modo Enhanced)"), nullptr);
    EXPECT_EQ(p.find_text("No modo Legacy a imagem usa a resolução original; esta escolha vale quando você usar o Enhanced.")
                  ->colour,
              argb(SetupColor::Dim));
    // Row 0: "2×" selected in the disabled look, the others dim; the screen row is as usual.
    EXPECT_EQ(p.find_text("2×")->colour, fixed_colour::kDisabledSelectedText);
    EXPECT_EQ(p.find_text("AUTO")->colour, argb(SetupColor::Dim));
    EXPECT_EQ(p.find_text("4:3 ORIGINAL")->colour, argb(SetupColor::Accent));
    // Finds the hit with this id, then the first rounded rectangle drawn at the same place, and
    // returns its border colour. The floats are compared exactly, so a page must draw and register
    // a button with the same rectangle. 0 means that no such pair was found.
    const auto selected_border = [&](int32_t id) {
        for (const HitRect& h : st().hits)
            if (h.id == id)
                for (const Shape& s : p.shapes)
                    if (s.r.x == h.x && s.r.y == h.y && s.r.width == h.width) return s.border;
        return 0u;
    };
    // 102 is the selected button of the row that Legacy dims; 120 is the first button of row 2,
    // which keeps the usual accent.
    EXPECT_EQ(selected_border(102), fixed_colour::kDisabledSelectedBorder);
    EXPECT_EQ(selected_border(120), argb(SetupColor::Accent));

    // A copy, so it stays valid when the list is rebuilt.
    const HitRect one_x = st().hits[1];  // "1×" of row 0
    ASSERT_EQ(one_x.id, 101);
    // Five units inside the corner. The dimmed look doesn't block the click: the choice moves from
    // 2 to 1 while the mode is still Legacy.
    setup_left_click(one_x.x + 5, one_x.y + 5);
    EXPECT_EQ(st().image_choice[kImageRowResolution], 1);

    // Builds on the click above: with choice 1 kept, Enhanced mode shows that choice's description
    // and draws "1×" in the accent colour.
    st().mode = 1;
    p = paint(kPageImage);
    EXPECT_NE(p.find_text("RESOLUÇÃO INTERNA"), nullptr);
    EXPECT_EQ(p.find_text("Resolução original do Nintendo 64 (a mais leve).")->colour, argb(SetupColor::Muted));
    EXPECT_EQ(p.find_text("1×")->colour, argb(SetupColor::Accent));
}

TEST_F(SetupPages, TextsFollowTheState) {
    open();
    const struct {
        int32_t shortcut_state;
        const char* chip;
    } chips[] = {{0, "ATALHO NA ÁREA DE TRABALHO"}, {1, "ATALHO CRIADO ✓"}, {2, "NÃO DEU: TENTE DE NOVO"}};
    for (const auto& c : chips) {
        st().shortcut_state = c.shortcut_state;
        // The painter is a temporary that lives to the end of this statement, so the pointer may
        // be compared with nullptr here but not stored.
        EXPECT_NE(paint(kPageMain).find_text(c.chip), nullptr) << c.chip;
    }

    // These four fields show up in different places of the page, so a single paint can check them
    // all.
    st().edit_scheme = 1;
    st().mapping_saved = 1;
    st().capture_action = 2;
    st().capture_pad_present = 0;
    RecordingPainter controls = paint(kPageControls);
    EXPECT_NE(controls.find_text("CONTROLE MAPEADO ✓"), nullptr);
    EXPECT_NE(controls.find_text("Vale só em corrida; nos menus vale o Clássico."), nullptr);
    EXPECT_NE(controls.find_text("SEM CONTROLE: USE ‹ ›"), nullptr);
    EXPECT_EQ(controls.find_text("Aperte o botão desejado no controle  •  Del = sem botão  •  Esc cancela")->colour,
              argb(SetupColor::Accent));
    // The captured action's panel is the selected one.
    const auto selected_panels = std::count_if(controls.shapes.begin(), controls.shapes.end(), [](const Shape& s) {
        // Width 491 picks the panels as wide as the whole column and leaves out the narrower
        // buttons.
        return s.r.width == 491 && s.fill == argb(SetupColor::PanelSelected);
    });
    EXPECT_EQ(selected_panels, 1);
}

TEST_F(SetupPages, WizardShowsStepsOrHelpWithoutADevice) {
    open();
    open_requested_page("wizard");
    // An empty entry counts as a skipped step; it accounts for the one line expected in strikes
    // below.
    st().learned[1].clear();  // step 1 was skipped
    RecordingPainter with_pad = paint(kPageWizard);
    EXPECT_NE(with_pad.find_text("Controle de exemplo (VID 2DC8 PID 6012)"), nullptr);
    EXPECT_EQ(with_pad.find_text("Y")->family, "Impact");  // step 3's name, large
    EXPECT_NE(with_pad.find_text("Aperte esse botão agora (e solte)."), nullptr);
    EXPECT_EQ(with_pad.dots, 12);
    EXPECT_EQ(with_pad.strikes, 1);

    // Only the device flag changes. The step list gives way to the help text, but the two buttons
    // remain clickable.
    st().wizard_device_present = 0;
    RecordingPainter without = paint(kPageWizard);
    EXPECT_NE(without.find_text("Nenhum controle encontrado."), nullptr);
    EXPECT_EQ(without.dots, 0);
    EXPECT_EQ(st().hits.size(), 2u);
}

TEST_F(SetupPages, PictureFillsTheLeftPartAtItsAspect) {
    open();
    RecordingPainter p = paint(kPageMain, 0.5f);
    ASSERT_EQ(p.pictures.size(), 1u);
    // At scale 0.5 the canvas is 320 high; the picture takes that full height, and its width
    // follows from 477:640, which gives 238.5.
    EXPECT_FLOAT_EQ(p.pictures[0].width, 320 * 477.0f / 640);
    EXPECT_FLOAT_EQ(p.pictures[0].height, 320);
}

}  // namespace
}  // namespace zrv::setup
