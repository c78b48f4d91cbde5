#pragma once
// What the setup screen's drawing asks of a graphics surface. Every position and size here is in
// client pixels (the design units already multiplied by the scale); the pages and controls decide
// shapes and colours, the surface only draws them. The window draws with GDI+; tests record.
#include <cstdint>
#include <string>

namespace zrv::setup {

struct RectF {
    float x, y, width, height;
};

enum TextStyle : int32_t { kRegular = 0, kBold = 1 };
enum TextAlign : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

struct TextSpec {
    std::string text;    // UTF-8
    std::string family;  // requested family; the surface resolves what is installed
    float size;          // pixels
    int32_t style;
    uint32_t colour;
    float x, y, width;  // width 0: unbounded
    int32_t align;
};

class SetupPainter {
public:
    virtual ~SetupPainter() = default;
    // A rectangle filled with a linear gradient: top to bottom, or left to right when horizontal.
    virtual void gradient_rect(const RectF& r, uint32_t from, uint32_t to, bool horizontal) = 0;
    virtual void fill_rect(const RectF& r, uint32_t colour) = 0;
    // The background picture, when one was decoded.
    virtual bool has_picture() const = 0;
    virtual void picture(const RectF& r) = 0;
    // A rounded rectangle filled with a top-to-bottom gradient (equal colours: solid), then outlined
    // when border_width > 0.
    virtual void rounded_rect(const RectF& r, float radius, uint32_t fill_top, uint32_t fill_bottom, uint32_t border,
                              float border_width) = 0;
    virtual void fill_circle(const RectF& bounds, uint32_t colour) = 0;
    virtual void ring(const RectF& bounds, uint32_t colour, float width) = 0;
    virtual void line(float x1, float y1, float x2, float y2, uint32_t colour, float width) = 0;
    // One line of text in the box (x, y, width or 4000 when 0, size x 1.6): never wraps, ends in an
    // ellipsis when too wide.
    virtual void text(const TextSpec& t) = 0;
};

}  // namespace zrv::setup
