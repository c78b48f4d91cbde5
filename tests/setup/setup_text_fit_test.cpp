// The room each text of the pages has, the survey of every text the pages can show, and the factor
// that makes a family's texts fit, over a measure of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "setup/setup_text_fit.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

TextSpec spec(const std::string& text, float x, float y, float width, const char* family = "Segoe UI",
              float size = 12) {
    return {text, family, size, kRegular, 0, x, y, width, kAlignLeft};
}

TEST(TextRoom, OwnWidthOrUpToWhatStandsToTheRightOnTheLine) {
    const std::vector<TextSpec> texts = {
        spec("a box", 513, 10, 200),
        spec("a title", 513, 98, 0, "Impact", 22),  // letters on 98 .. 126.6
        spec("beside a text", 513, 300, 0),          // letters on 300 .. 315.6
        spec("alone", 513, 400, 0),
        spec("boxed", 700, 305, 100),
    };
    const std::vector<HitRect> hits = {
        {794, 98, 210, 26, 10},   // on the title's line
        {513, 90, 491, 60, 0},    // starts where the title starts: the title is inside it
        {600, 127, 50, 30, 1},    // just below the title's letters
        {900, 390, 50, 10, 2},    // ends where the last text's line begins
    };
    const std::vector<PlacedText> placed = place_texts(texts, hits, 1004);
    ASSERT_EQ(placed.size(), texts.size());
    EXPECT_FLOAT_EQ(placed[0].room, 200);
    EXPECT_FLOAT_EQ(placed[1].room, 794 - 513);
    EXPECT_FLOAT_EQ(placed[2].room, 700 - 513);
    EXPECT_FLOAT_EQ(placed[3].room, 1004 - 513);
    EXPECT_FLOAT_EQ(placed[4].room, 100);
}

TEST(TextRoom, ATextIsMadeJustSmallEnoughToFitButNotBelowHalf) {
    // Widths of the test's own face: sizes snap to whole pixels, 0.6 of the size per character.
    const MeasureText measure = [](const TextSpec& t, float factor) {
        return 0.6f * std::floor(t.size * factor) * static_cast<float>(t.text.size());
    };
    const TextSpec ten = spec(std::string(10, 'x'), 0, 0, 0);  // 72 wide at 12 px
    EXPECT_FLOAT_EQ(fitted_factor(ten, 80, 1.0f, measure), 1.0f) << "fits as it is";
    EXPECT_FLOAT_EQ(fitted_factor(ten, 80, 0.9f, measure), 0.9f) << "never raised";
    // 60 pixels take 10 px at the most: the largest factor found lies in the last step below 11 / 12.
    const float f = fitted_factor(ten, 60, 1.0f, measure);
    EXPECT_LE(measure(ten, f), 60);
    EXPECT_GT(f, 11.0f / 12 - 1e-3f);
    EXPECT_LT(f, 11.0f / 12);
    EXPECT_FLOAT_EQ(fitted_factor(spec(std::string(80, 'x'), 0, 0, 0), 100, 1.0f, measure), 0.5f)
        << "never below half";
}

class TextSurvey : public SetupScreen {};

TEST_F(TextSurvey, EveryTextThePagesCanShowOnceAndTheStateAsItWas) {
    open();
    st().page = kPageControls;
    st().hover_id = 12;
    std::snprintf(st().device_name, sizeof st().device_name, "Um controle de nome muito comprido");
    const std::vector<PlacedText> texts = survey_page_texts();
    const auto has = [&](const std::string& text) {
        return std::any_of(texts.begin(), texts.end(), [&](const PlacedText& p) { return p.spec.text == text; });
    };
    for (const char* text :
         {"ZARVANE", "ATALHO NA ÁREA DE TRABALHO", "ATALHO CRIADO ✓", "NÃO DEU: TENTE DE NOVO",
          "RESOLUÇÃO INTERNA   (só vale no modo Enhanced)", "Alta: bordas e texturas bem mais nítidas. Para placa dedicada.",
          "Pixels quadrados, sem nenhum filtro.", "MAPEAR OUTRO CONTROLE…  [M]", "CONTROLE MAPEADO ✓",
          "Vale só em corrida; nos menus vale o Clássico.", "APERTE O BOTÃO…", "SEM CONTROLE: USE ‹ ›",
          "Fixos: analógico esquerdo = direção  •  analógico direito = botões C  •  Start = pausa",
          "Nenhum controle encontrado.", "VOLTAR (BACK)", "CLIQUE no analógico direito (apertar para baixo)",
          "Solte tudo e espere…", "Aperte esse botão agora (e solte)."}) {
        EXPECT_TRUE(has(text)) << text;
    }
    EXPECT_FALSE(has("Um controle de nome muito comprido")) << "a device's name is its own";
    // Once per room: the title has the chip beside it on the main page only.
    std::vector<float> title_rooms;
    for (const PlacedText& p : texts)
        if (p.spec.text == "ZARVANE") title_rooms.push_back(p.room);
    std::sort(title_rooms.begin(), title_rooms.end());
    EXPECT_EQ(title_rooms, (std::vector<float>{790 - 513, 1004 - 513}));
    EXPECT_EQ(st().page, kPageControls);
    EXPECT_EQ(st().hover_id, 12);
    EXPECT_STREQ(st().device_name, "Um controle de nome muito comprido");
}

}  // namespace
}  // namespace zrv::setup
