// The GDI+ surface of the setup window's drawing, the paint pass and the background picture.
#include <windows.h>
#include <objidl.h>  // GDI+ needs the property types that the lean Windows header leaves out
#include <gdiplus.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/utf8_win32.h"
#include "setup/background_picture.h"
#include "setup/setup_fonts.h"
#include "setup/setup_pages.h"
#include "setup/setup_paint.h"
#include "setup/setup_painter.h"
#include "setup/setup_state.h"
#include "setup/setup_text_fit.h"

namespace zrv::setup {

namespace {

using n64os::host::widen;

std::vector<std::string> installed_families() {
    std::vector<std::string> names;
    Gdiplus::InstalledFontCollection collection;
    const INT count = collection.GetFamilyCount();
    if (count <= 0) return names;
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    if (collection.GetFamilies(count, families.data(), &found) != Gdiplus::Ok) return names;
    for (INT i = 0; i < found; i++) {
        WCHAR name[LF_FACESIZE] = {};
        if (families[static_cast<size_t>(i)].GetFamilyName(name, LANG_NEUTRAL) == Gdiplus::Ok)
            names.push_back(n64os::host::narrow(name));
    }
    return names;
}

Gdiplus::Color colour(uint32_t argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }
Gdiplus::RectF rect(const RectF& r) { return {r.x, r.y, r.width, r.height}; }

void add_rounded_rect(Gdiplus::GraphicsPath& path, const RectF& r, float radius) {
    const float d = 2 * radius;
    path.AddArc(r.x, r.y, d, d, 180, 90);
    path.AddArc(r.x + r.width - d, r.y, d, d, 270, 90);
    path.AddArc(r.x + r.width - d, r.y + r.height - d, d, d, 0, 90);
    path.AddArc(r.x, r.y + r.height - d, d, d, 90, 90);
    path.CloseFigure();
}

std::unique_ptr<Gdiplus::Font> named_font(const std::string& family, float em, int style) {
    const std::wstring name = widen(family);
    return std::make_unique<Gdiplus::Font>(name.c_str(), em, style, Gdiplus::UnitPixel);
}

// The font a text is drawn in: its family's choice at `factor` of its size.
std::unique_ptr<Gdiplus::Font> make_font(const TextSpec& t, float factor) {
    const FontChoice& choice = setup_fonts().resolve(t.family);
    const int style = choice.bold ? Gdiplus::FontStyleBold : t.style;
    const float em = t.size * factor;
    if (choice.family.empty()) {
        // GDI+ owns the generic family for as long as it runs. A system without the fonts it is
        // made from has none, and an installed sans-serif family stands in.
        const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
        if (generic != nullptr && generic->GetLastStatus() == Gdiplus::Ok && generic->IsAvailable())
            return std::make_unique<Gdiplus::Font>(generic, em, style, Gdiplus::UnitPixel);
        return named_font(setup_fonts().generic_stand_in(), em, style);
    }
    return named_font(choice.family, em, style);
}

// One line in the text's box: no wrapping, an ellipsis where it does not fit.
std::unique_ptr<Gdiplus::StringFormat> text_format(int32_t align) {
    auto format = std::make_unique<Gdiplus::StringFormat>();
    format->SetAlignment(align == kAlignCentre  ? Gdiplus::StringAlignmentCenter
                         : align == kAlignRight ? Gdiplus::StringAlignmentFar
                                                : Gdiplus::StringAlignmentNear);
    format->SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    format->SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    return format;
}

// The width the text takes when drawn at `factor`, as the drawing lays it out.
float measure_text(Gdiplus::Graphics& g, const TextSpec& t, float factor) {
    const std::unique_ptr<Gdiplus::Font> font = make_font(t, factor);
    const std::unique_ptr<Gdiplus::StringFormat> format = text_format(kAlignLeft);
    const Gdiplus::RectF layout(0, 0, 4000.0f, t.size * 1.6f);
    Gdiplus::RectF bounds;
    const std::wstring text = widen(t.text);
    if (g.MeasureString(text.c_str(), static_cast<INT>(text.size()), font.get(), layout, format.get(), &bounds) !=
        Gdiplus::Ok)
        return 0;
    return bounds.Width;
}

// A graphics object set up as the paint pass sets its own, for measuring.
struct MeasuringSurface {
    Gdiplus::Bitmap bitmap{1, 1, PixelFormat32bppPARGB};
    Gdiplus::Graphics g{&bitmap};
    MeasuringSurface() { g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit); }
};

// The factor a text is drawn at: its family's, except that a text in a stand-in family that would
// not fit its room is made just small enough (the face itself keeps its size and ends in an
// ellipsis where a text does not fit). Each text's answer is kept, so repaints measure nothing new.
float drawn_factor(Gdiplus::Graphics& g, const TextSpec& t, float room) {
    const FontChoice& choice = setup_fonts().resolve(t.family);
    if (choice.family == t.family) return choice.factor;
    using Key = std::tuple<std::string, std::string, float, int32_t, float>;
    static std::map<Key, float>& fitted = *new std::map<Key, float>;
    static std::set<std::string>& told = *new std::set<std::string>;
    const Key key{t.text, t.family, t.size, t.style, room};
    if (auto it = fitted.find(key); it != fitted.end()) return it->second;
    const float factor = fitted_factor(t, room, choice.factor, [&](const TextSpec& text, float f) {
        return measure_text(g, text, f);
    });
    if (factor < choice.factor && told.insert(t.family).second) {
        std::printf("[setup] fonte \"%s\": textos que nao cabem na substituta sao desenhados menores\n",
                    t.family.c_str());
        std::fflush(stdout);
    }
    return fitted.emplace(key, factor).first->second;
}

class GdiplusPainter final : public SetupPainter {
public:
    // `placed`: the page's texts in drawing order with their rooms.
    GdiplusPainter(Gdiplus::Graphics& g, std::vector<PlacedText> placed) : g_(g), placed_(std::move(placed)) {}

    void gradient_rect(const RectF& r, uint32_t from, uint32_t to, bool horizontal) override {
        if (r.width <= 0 || r.height <= 0) return;
        Gdiplus::LinearGradientBrush brush(rect(r), colour(from), colour(to),
                                           horizontal ? Gdiplus::LinearGradientModeHorizontal
                                                      : Gdiplus::LinearGradientModeVertical);
        // The brush tiles past its rectangle; flipping keeps the edge rows from taking the far colour.
        brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        g_.FillRectangle(&brush, rect(r));
    }
    void fill_rect(const RectF& r, uint32_t argb) override {
        Gdiplus::SolidBrush brush(colour(argb));
        g_.FillRectangle(&brush, rect(r));
    }
    bool has_picture() const override { return setup_state().background != nullptr; }
    void picture(const RectF& r) override {
        if (auto* image = static_cast<Gdiplus::Image*>(setup_state().background)) g_.DrawImage(image, rect(r));
    }
    void rounded_rect(const RectF& r, float radius, uint32_t fill_top, uint32_t fill_bottom, uint32_t border,
                      float border_width) override {
        Gdiplus::GraphicsPath path;
        add_rounded_rect(path, r, radius);
        if (fill_top == fill_bottom) {
            Gdiplus::SolidBrush brush(colour(fill_top));
            g_.FillPath(&brush, &path);
        } else if (r.height > 0) {
            Gdiplus::LinearGradientBrush brush(rect(r), colour(fill_top), colour(fill_bottom),
                                               Gdiplus::LinearGradientModeVertical);
            brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
            g_.FillPath(&brush, &path);
        }
        if (border_width > 0) {
            Gdiplus::Pen pen(colour(border), border_width);
            g_.DrawPath(&pen, &path);
        }
    }
    void fill_circle(const RectF& b, uint32_t argb) override {
        Gdiplus::SolidBrush brush(colour(argb));
        g_.FillEllipse(&brush, rect(b));
    }
    void ring(const RectF& b, uint32_t argb, float width) override {
        Gdiplus::Pen pen(colour(argb), width);
        g_.DrawEllipse(&pen, rect(b));
    }
    void line(float x1, float y1, float x2, float y2, uint32_t argb, float width) override {
        Gdiplus::Pen pen(colour(argb), width);
        g_.DrawLine(&pen, x1, y1, x2, y2);
    }
    void text(const TextSpec& t) override {
        const float family_factor = setup_fonts().resolve(t.family).factor;
        float factor = family_factor;
        if (next_ < placed_.size() && placed_[next_].spec.text == t.text)
            factor = drawn_factor(g_, t, placed_[next_].room);
        next_++;
        const std::unique_ptr<Gdiplus::Font> font = make_font(t, factor);
        Gdiplus::SolidBrush brush(colour(t.colour));
        const std::unique_ptr<Gdiplus::StringFormat> format = text_format(t.align);
        // A text drawn smaller keeps the middle of its letters where the layout put it.
        const float lower = (family_factor - factor) * t.size * 0.55f;
        const Gdiplus::RectF box(t.x, t.y + lower, t.width > 0 ? t.width : 4000.0f, t.size * 1.6f);
        const std::wstring text = widen(t.text);
        g_.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(), box, format.get(), &brush);
    }

private:
    Gdiplus::Graphics& g_;
    std::vector<PlacedText> placed_;
    size_t next_ = 0;
};

// The whole pass into one device context: off screen first, then one copy.
void paint_into(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    const INT width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    std::vector<PlacedText> placed = page_texts();
    Gdiplus::Bitmap buffer(width, height, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics g(&buffer);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        GdiplusPainter painter(g, std::move(placed));
        paint_setup_screen(painter, static_cast<float>(width), static_cast<float>(height));
    }
    Gdiplus::Graphics target(dc);
    target.DrawImage(&buffer, 0, 0, width, height);
}

}  // namespace

FontResolver& setup_fonts() {
    static FontResolver resolver(installed_families, n64os::host::get_env("ZRV_SETUP_HIDE_FONTS"),
                                 [](const std::string& line) {
                                     std::printf("%s", line.c_str());
                                     std::fflush(stdout);
                                 });
    return resolver;
}

float measure_setup_text(const TextSpec& t, float room) {
    static MeasuringSurface& surface = *new MeasuringSurface;
    return measure_text(surface.g, t, drawn_factor(surface.g, t, room));
}

void paint_setup_window(void* window) {
    HWND w = static_cast<HWND>(window);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    paint_into(w, dc);
    EndPaint(w, &ps);
}

void print_setup_window(void* window, void* dc) { paint_into(static_cast<HWND>(window), static_cast<HDC>(dc)); }

void load_setup_background() {
    SetupState& st = setup_state();
    IStream* stream = SHCreateMemStream(kBackgroundJpeg, static_cast<UINT>(kBackgroundJpegSize));
    if (stream == nullptr) return;
    // A bitmap made from a stream keeps reading it; a decoded copy needs neither and draws faster.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
    if (decoded && decoded->GetLastStatus() == Gdiplus::Ok && decoded->GetWidth() > 0) {
        const INT width = static_cast<INT>(decoded->GetWidth()), height = static_cast<INT>(decoded->GetHeight());
        auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
        if (copy->GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics g(copy.get());
            if (g.DrawImage(decoded.get(), 0, 0, width, height) == Gdiplus::Ok) st.background = copy.release();
        }
    }
    decoded.reset();
    stream->Release();
}

void release_setup_background() {
    SetupState& st = setup_state();
    delete static_cast<Gdiplus::Bitmap*>(st.background);
    st.background = nullptr;
}

}  // namespace zrv::setup
