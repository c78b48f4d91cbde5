/*
 * Draws the setup screen: the background first, then the one page named by the state. The page
 * functions place things in design units, and design() and text() multiply these by the screen's
 * scale on the way to the painter. Controls go through shared draw functions that take a numeric
 * id, the same number a click later sends as a command. The hit list is emptied before each paint,
 * so it matches the controls last drawn. Choices are read from the state on each paint, so a
 * change shows only after a repaint.
 */
#include "setup/setup_pages.h"

#include "setup/binding_editor.h"
#include "setup/pad_wizard.h"
#include "setup/setup_controls.h"
#include "setup/setup_palette.h"
#include "setup/setup_scale.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace {

// Everything is placed in a 1040 x 640 design space; the content column is x 513 .. 1004.
constexpr float kColumn = 513;
// 513 + 491 = 1004, the right edge that the chip buttons also end on, for example 790 + 214 and
// 880 + 124. Changing the column means moving those by hand.
constexpr float kColumnWidth = 491;
// The shares are 304.42 and 186.58 units. A pair takes its 14-unit gap out of the second button,
// so the pair still ends at 1004.
constexpr float kWide = kColumnWidth * 0.62f;   // the primary button's share of a button pair
constexpr float kNarrow = kColumnWidth * 0.38f;
// The picture's width at the design height; the stripes in background() end at this x.
constexpr float kPictureWidth = 477;

float s() { return setup_state().scale; }
// Takes design units only; a value already in pixels would be scaled twice.
RectF design(float x, float y, float w, float h) { return {x * s(), y * s(), w * s(), h * s()}; }

// Position, size and width are all in design units. A width of 0 stays 0 after scaling, and the
// GDI+ painter gives a text without a positive width a 4000-pixel box, so right or centre
// alignment needs a real width.
void text(SetupPainter& p, const std::string& t, const char* family, float size, int32_t style, SetupColor colour,
          float x, float y, float width = 0, int32_t align = kAlignLeft) {
    draw_text(p, t, family, size * s(), style, argb(colour), x * s(), y * s(), width * s(), align);
}

void page_title(SetupPainter& p, const char* title) {
    text(p, title, "Impact", 22, kRegular, SetupColor::Text, kColumn, 98);
}

void footer(SetupPainter& p, const char* line) { text(p, line, "Segoe UI", 11, kRegular, SetupColor::Muted, kColumn, 618); }

// "OK" (or another primary) and "Padrão" under the image and controls pages.
void ok_and_defaults(SetupPainter& p) {
    // The wizard's cancel button also uses id 12, so the id alone does not tell which of the two
    // was pressed.
    draw_big_button(p, 12, design(kColumn, 570, kWide, 44), "OK", true);
    draw_big_button(p, 13, design(kColumn + kWide + 14, 570, kNarrow - 14, 44), "Padrão", false);
    footer(p, "Enter/Esc voltam  •  as escolhas são gravadas ao apertar JOGAR");
}

void main_page(SetupPainter& p) {
    const SetupState& st = setup_state();
    static const char* const kShortcutTexts[] = {"ATALHO NA ÁREA DE TRABALHO", "ATALHO CRIADO ✓",
                                                 "NÃO DEU: TENTE DE NOVO"};
    // Guards the array index: a state outside 0..2 shows the first caption.
    const int32_t shortcut = st.shortcut_state >= 0 && st.shortcut_state <= 2 ? st.shortcut_state : 0;
    draw_chip_button(p, 8, design(790, 32, 214, 26), kShortcutTexts[shortcut]);
    text(p, "Ryn Build  0.1.6  •  canary", "Segoe UI", 11, kBold, SetupColor::Muted, kColumn, 66, kColumnWidth,
         kAlignRight);
    text(p, "MODO DE JOGO", "Segoe UI", 12, kBold, SetupColor::Alert, kColumn, 110);
    draw_chip_button(p, 6, design(880, 104, 124, 26), "IMAGEM…  [I]");
    // Cards 0 and 1 show st.mode, cards 2 and 3 show st.scheme. Their ids run in the same order as
    // the keys 1 to 4, which main_page_key turns into commands by adding the digit to a base id.
    draw_option_card(p, 0, design(kColumn, 138, kColumnWidth, 78), st.mode == 0, "[1]", "LEGACY",
                     "Como no Nintendo 64: recompilação pura.", "30 fps em corrida, resolução original, sem melhorias.");
    draw_option_card(p, 1, design(kColumn, 226, kColumnWidth, 78), st.mode == 1, "[2]", "ENHANCED",
                     "60 fps em corrida e imagem melhorada.", "Resolução interna ampliada, v-sync e suavização.");
    text(p, "CONTROLES (XINPUT)", "Segoe UI", 12, kBold, SetupColor::Alert, kColumn, 336);
    draw_chip_button(p, 7, design(854, 330, 150, 26), "PERSONALIZAR…  [P]");
    draw_option_card(p, 2, design(kColumn, 362, kColumnWidth, 78), st.scheme == 0, "[3]", "CLÁSSICO",
                     "Layout do Nintendo 64: A acelera, B freia, R/Z marchas.",
                     "Analógico direito = botões C (Y = C-cima, câmera).");
    draw_option_card(p, 3, design(kColumn, 450, kColumnWidth, 78), st.scheme == 1, "[4]", "MODERNO",
                     "Em corrida: RT acelera, LT freia, Y troca a visão.",
                     "X/□ desce marcha, A/✕ sobe marcha. Menus = clássico.");
    draw_big_button(p, 4, design(kColumn, 562, kWide, 48), "JOGAR", true);
    draw_big_button(p, 5, design(kColumn + kWide + 14, 562, kNarrow - 14, 48), "Sair", false);
    footer(p, "Enter joga  •  Esc sai  •  1 a 4 escolhem");
    draw_chip_button(p, 9, design(814, 612, 190, 22), "ABRIR PASTA DE LOGS  [L]");
}

// One row of the image page. A label and its description share an index, and count says how many
// of the four places are used; the rest are null. A row with a legacy_heading is disabled in
// Legacy mode and then shows legacy_description, so the two must be set together.
struct ImageRow {
    const char* heading;
    const char* legacy_heading;  // null: the row is the same in both modes
    const char* labels[4];
    int count;
    const char* descriptions[4];
    const char* legacy_description;
};

// The position in this table is the row's number: it selects image_choice[row], sets the height on
// the page and is passed to draw_option_row. Reordering the rows without the stored choices would
// show one setting's value under another's heading.
const ImageRow kImageRows[kImageRowCount] = {
    {"RESOLUÇÃO INTERNA",
     "RESOLUÇÃO INTERNA   (só vale no modo Enhanced)",
     {"AUTO", "1×", "2×", "4×"},
     4,
     {"Escolhe pela placa de vídeo: 4× em placa dedicada, 2× em integrada.",
      "Resolução original do Nintendo 64 (a mais leve).", "Boa e leve: roda bem até em placas integradas.",
      "Alta: bordas e texturas bem mais nítidas. Para placa dedicada."},
     "No modo Legacy a imagem usa a resolução original; esta escolha vale quando você usar o Enhanced."},
    {"TEXTURAS",
     "TEXTURAS   (só vale no modo Enhanced)",
     {"NÍTIDAS", "ORIGINAL N64"},
     2,
     {"Sem o borrão e os riscos do filtro do N64 nas texturas ampliadas (parede, pista).",
      "Filtro de 3 pontos do N64: macio, com riscos no cenário em movimento."},
     "No modo Legacy as texturas usam o filtro original do N64; esta escolha vale no Enhanced."},
    {"TELA",
     nullptr,
     {"4:3 ORIGINAL", "ESTICAR"},
     2,
     {"Mantém a proporção do jogo, com barras pretas nas laterais.",
      "Preenche toda a janela. Em telas largas a imagem fica esticada."},
     nullptr},
    {"SUAVIZAÇÃO AO AMPLIAR PARA A JANELA",
     nullptr,
     {"NÍTIDO", "SUAVE", "PIXELS", "BICÚBICO"},
     4,
     {"Bordas definidas, sem serrilhado: o equilíbrio ideal.", "Imagem mais macia (filtro bilinear).",
      "Pixels quadrados, sem nenhum filtro.", "O mais bonito ao ampliar: contornos limpos e curvas suaves."},
     nullptr},
    {"SINCRONIZAÇÃO VERTICAL (V-SYNC)",
     nullptr,
     {"LIGADO", "DESLIGADO"},
     2,
     {"Sincroniza com o monitor: sem rasgos na imagem (recomendado).",
      "Menor atraso. Use só com monitor G-Sync/FreeSync; pode rasgar a imagem."},
     nullptr},
    {"AO ABRIR O JOGO",
     nullptr,
     {"JANELA", "TELA CHEIA"},
     2,
     {"Abre numa janela. F11 alterna para tela cheia durante o jogo.",
      "Abre em tela cheia. F11 volta para a janela durante o jogo."},
     nullptr},
};

void image_page(SetupPainter& p) {
    const SetupState& st = setup_state();
    page_title(p, "AJUSTES DE IMAGEM");
    for (int row = 0; row < kImageRowCount; row++) {
        const ImageRow& r = kImageRows[row];
        // Mode 0 is Legacy. The rows without a legacy heading stay usable in both modes.
        const bool disabled = st.mode == 0 && r.legacy_heading != nullptr;
        const int32_t choice = st.image_choice[row];
        // A choice outside the used entries, such as 2 in a two-label row, gives an empty
        // description; without the check a null pointer would be passed on.
        const char* description = disabled                             ? r.legacy_description
                                  : choice >= 0 && choice < r.count ? r.descriptions[choice]
                                                                       : "";
        // Rows are 72 units apart: the sixth starts at 134 + 72 * 5 = 494 and its slot ends at
        // 566, just above the buttons at 570. A seventh would run into them.
        draw_option_row(p, row, 134.0f + 72.0f * row, disabled ? r.legacy_heading : r.heading, r.labels, r.count,
                        description, disabled);
    }
    ok_and_defaults(p);
}

struct ActionRow {
    const char* label;
    const char* description;
};
// Indexed by action number, the same number that capture_action holds and binding_value_text
// takes, so the order must follow the actions.
const ActionRow kActionRows[kActionCount] = {
    {"ACELERAR", "Botão A do Nintendo 64"},        {"FREAR", "Botão B: freio forte e ré"},
    {"FREIO SUAVE", "Botão L: freia sem travar"}, {"MARCHA ACIMA", "Botão R: câmbio manual"},
    {"MARCHA ABAIXO", "Botão Z: câmbio manual"},  {"TROCAR VISÃO", "C-cima: câmera interna / externa"},
};

void controls_page(SetupPainter& p) {
    const SetupState& st = setup_state();
    page_title(p, "PERSONALIZAR CONTROLES");
    draw_chip_button(p, 10, design(794, 98, 210, 26),
                     st.mapping_saved == 1 ? "CONTROLE MAPEADO ✓" : "MAPEAR OUTRO CONTROLE…  [M]");
    // Two halves with a gap of 8: the first ends at 513 + 241.5 = 754.5, the second runs from
    // 762.5 to 1004. The selected half follows edit_scheme, the layout being edited, which is
    // separate from the scheme chosen on the main page.
    draw_segment(p, 14, design(kColumn, 134, 241.5f, 34), "CLÁSSICO  [1]", st.edit_scheme == 0, false);
    draw_segment(p, 15, design(762.5f, 134, 241.5f, 34), "MODERNO  [2]", st.edit_scheme == 1, false);
    text(p,
         st.edit_scheme == 0 ? "Vale em todo o jogo (menus e corrida)."
                             : "Vale só em corrida; nos menus vale o Clássico.",
         "Segoe UI", 12, kRegular, SetupColor::Muted, kColumn, 173, kColumnWidth);
    for (int k = 0; k < kActionCount; k++) {
        // Rows are 46 high and 52 apart: the sixth starts at 198 + 52 * 5 = 458 and ends at 504,
        // which leaves room for the hint at 512.
        const float y = 198.0f + 52.0f * k;
        const bool capturing = st.capture_action == k;
        if (capturing)
            p.rounded_rect(design(kColumn, y, kColumnWidth, 46), 8 * s(), argb(SetupColor::PanelSelected),
                           argb(SetupColor::PanelSelected), argb(SetupColor::Accent), 2 * s());
        else
            p.rounded_rect(design(kColumn, y, kColumnWidth, 46), 8 * s(), argb(SetupColor::Panel),
                           argb(SetupColor::Panel), fixed_colour::kBorder, s());
        text(p, kActionRows[k].label, "Segoe UI", 14.5f, kBold, SetupColor::Text, 527, y + 5, 190);
        text(p, kActionRows[k].description, "Segoe UI", 11.5f, kRegular, SetupColor::Muted, 527, y + 25, 210);
        // The ids carry the action number: for k = 2 the left arrow is 212, the value 202 and the
        // right arrow 222. The 200 and 210 blocks hold ten actions each before ids would collide.
        draw_segment(p, 210 + k, design(770, y + 8, 30, 30), "‹", false, false);
        draw_segment(p, 200 + k, design(806, y + 8, 150, 30), binding_value_text(k), capturing, false);
        draw_segment(p, 220 + k, design(962, y + 8, 30, 30), "›", false, false);
    }
    // The keys named here are handled by capture_key, which also accepts Backspace for clearing.
    if (st.capture_action >= 0)
        text(p, "Aperte o botão desejado no controle  •  Del = sem botão  •  Esc cancela", "Segoe UI", 12, kRegular,
             SetupColor::Accent, kColumn, 512, kColumnWidth);
    else
        text(p, "Clique no botão do meio e aperte a tecla no controle, ou use as setas ‹ ›.", "Segoe UI", 12,
             kRegular, SetupColor::Muted, kColumn, 512, kColumnWidth);
    text(p, "Fixos: analógico esquerdo = direção  •  analógico direito = botões C  •  Start = pausa", "Segoe UI", 11.5f,
         kRegular, SetupColor::Muted, kColumn, 531, kColumnWidth);
    ok_and_defaults(p);
}

void wizard_progress(SetupPainter& p) {
    const SetupState& st = setup_state();
    for (int k = 0; k < kWizardStepCount; k++) {
        const float x = 523.0f + 40.0f * k;
        uint32_t colour = fixed_colour::kBorder;
        // Finished steps take the accent colour, the current one its own, and later ones keep the
        // border colour. With wizard_step at kWizardStepCount, all dots count as finished.
        if (k < st.wizard_step)
            colour = argb(SetupColor::Accent);
        else if (k == st.wizard_step)
            colour = fixed_colour::kCurrentStepDot;
        p.fill_circle(design(x, 356, 16, 16), colour);
        // A skipped step is struck through.
        if (k < st.wizard_step && st.learned[k].empty())
            p.line((x + 3) * s(), 359 * s(), (x + 13) * s(), 369 * s(), argb(SetupColor::Dim), 2 * s());
        // The label's box starts 8 units left of the 16-unit dot and is 32 wide, so both are
        // centred on x + 8.
        text(p, kWizardSteps[k].dot_label, "Segoe UI", 10, kBold, k > st.wizard_step ? SetupColor::Dim : SetupColor::Text,
             x - 8, 376, 32, kAlignCentre);
    }
}

void wizard_page(SetupPainter& p) {
    const SetupState& st = setup_state();
    page_title(p, "MAPEAR CONTROLE");
    // Without a controller there is neither a prompt nor progress dots, but the buttons below are
    // drawn in both cases, so the page can still be left with the mouse.
    if (!st.wizard_device_present) {
        text(p, "Nenhum controle encontrado.", "Segoe UI", 16, kBold, SetupColor::Accent, kColumn, 150, kColumnWidth);
        text(p, "Ligue o controle (ou pareie por Bluetooth), espere o Windows reconhecer", "Segoe UI", 13, kRegular,
             SetupColor::Text, kColumn, 184);
        text(p, "e aperte um botão. Controles de Xbox não precisam de mapeamento.", "Segoe UI", 13, kRegular,
             SetupColor::Text, kColumn, 206);
    } else {
        text(p, st.device_name, "Segoe UI", 12, kRegular, SetupColor::Muted, kColumn, 132, kColumnWidth);
        // Keeps the index inside kWizardSteps. A step outside the table drops the prompt, while
        // the dots and the hints are still drawn.
        if (st.wizard_step >= 0 && st.wizard_step < kWizardStepCount) {
            const WizardStep& step = kWizardSteps[st.wizard_step];
            text(p, "APERTE", "Segoe UI", 13, kBold, SetupColor::Alert, kColumn, 168);
            text(p, step.shown_name, "Impact", 64, kRegular, SetupColor::Accent, kColumn, 186, kColumnWidth);
            text(p, step.description, "Segoe UI", 14, kRegular, SetupColor::Text, kColumn, 278, kColumnWidth);
            if (st.wizard_waiting_release)
                text(p, "Solte tudo e espere…", "Segoe UI", 12, kRegular, SetupColor::Muted, kColumn, 304,
                     kColumnWidth);
            else
                text(p, "Aperte esse botão agora (e solte).", "Segoe UI", 12, kRegular, SetupColor::Accent, kColumn,
                     304, kColumnWidth);
        }
        wizard_progress(p);
        text(p, "O direcional e os analógicos são reconhecidos sozinhos.", "Segoe UI", 12, kRegular,
             SetupColor::Muted, kColumn, 420, kColumnWidth);
        text(p, "Se o controle não tem algum botão, aperte PULAR.", "Segoe UI", 12, kRegular, SetupColor::Muted,
             kColumn, 440, kColumnWidth);
    }
    // The shares are swapped here, so the wide button is on the right: it starts at 513 + 186.58 +
    // 14 = 713.58 and again ends at 1004.
    draw_big_button(p, 11, design(kColumn, 570, kNarrow, 44), "Pular", false);
    draw_big_button(p, 12, design(kColumn + kNarrow + 14, 570, kWide - 14, 44), "Cancelar", true);
    footer(p, "Esc cancela  •  o mapa vale só para este modelo de controle e é gravado na hora");
}

void background(SetupPainter& p, float width, float height) {
    // width and height are already pixels, so rectangles built from them must not go through
    // design().
    p.gradient_rect({0, 0, width, height}, argb(SetupColor::BackgroundTop), argb(SetupColor::BackgroundBottom), false);
    if (p.has_picture()) {
        // The picture fills the height and keeps its proportion: 960 pixels high in a 640-unit
        // design gives 960 * 477 / 640 = 715.5 pixels of width.
        const float pw = height * kPictureWidth / kDesignHeight;
        p.picture({0, 0, pw, height});
        // Covers the last 46 units of the picture from left to right, so it has to come after the
        // picture to soften its edge.
        p.gradient_rect({pw - 46 * s(), 0, 46 * s(), height}, fixed_colour::kFadeClear, fixed_colour::kFadeSolid, true);
    }
    // The stripes cover design x 474 to 477 and 471 to 474. They are placed by the scale, not by
    // the picture's width, so they appear without a picture too, and they come after the fade so
    // that it does not cover them.
    p.fill_rect({kPictureWidth * s() - 3 * s(), 0, 3 * s(), height}, argb(SetupColor::Alert));
    p.fill_rect({kPictureWidth * s() - 6 * s(), 0, 3 * s(), height}, argb(SetupColor::Accent));
    text(p, "ZARVANE", "Impact", 40, kRegular, SetupColor::Accent, kColumn, 26);
    text(p, "KALDERO  •  RECOMPILAÇÃO PARA PC", "Segoe UI", 12.5f, kBold, SetupColor::Muted, kColumn, 72);
}

}  // namespace

void paint_setup_screen(SetupPainter& p, float width, float height) {
    // Must come before any control is drawn: rectangles left from the previous paint would still
    // answer clicks, even those of another page. Drawing order matters as well, since
    // setup_hit_test lets the later of two overlapping entries win.
    setup_state().hits.clear();
    background(p, width, height);
    // A page value outside these four leaves just the background and the title.
    switch (setup_state().page) {
    case kPageMain: main_page(p); break;
    case kPageControls: controls_page(p); break;
    case kPageImage: image_page(p); break;
    case kPageWizard: wizard_page(p); break;
    default: break;
    }
}

}  // namespace zrv::setup
