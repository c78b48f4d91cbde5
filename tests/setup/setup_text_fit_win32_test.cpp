// Every text of the four pages measured with GDI+ at 96 DPI, in the faces this machine has (under
// Wine, a generic stand-in for both faces): each fits the room the layout gives it as it is drawn.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "setup/setup_paint.h"
#include "setup/setup_text_fit.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

class TextFit : public SetupScreen {
protected:
    void SetUp() override {
        SetupScreen::SetUp();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
        open();
        st().scale = 1.0f;  // 96 DPI
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token);
        SetupScreen::TearDown();
    }
    ULONG_PTR token = 0;
};

TEST_F(TextFit, EveryTextOfTheFourPagesFitsItsRoomAt96Dpi) {
    const std::vector<PlacedText> texts = survey_page_texts();
    ASSERT_GT(texts.size(), 100u);
    for (const PlacedText& p : texts) {
        const float width = measure_setup_text(p.spec, p.room);
        EXPECT_GT(width, 0.0f) << p.spec.text;
        EXPECT_LE(width, p.room) << "\"" << p.spec.text << "\" in " << p.spec.family << " " << p.spec.size << " px";
    }
}

}  // namespace
}  // namespace zrv::setup
