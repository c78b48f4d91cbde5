// --setup-shot: the window prints its client area into a bitmap that GDI+ saves as PNG.
#include <windows.h>
#include <objidl.h>  // GDI+ needs the property types that the lean Windows header leaves out
#include <gdiplus.h>

#include <memory>
#include <vector>

#include "n64os/src/host/utf8_win32.h"
#include "setup/setup_shot.h"

namespace zrv::setup {

namespace {

constexpr UINT kClientOnly = 1;  // PrintWindow: the client area alone

bool find_png_encoder(CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<unsigned char> storage(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; i++) {
        if (encoders[i].MimeType != nullptr && wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

bool save_setup_shot(void* window, const std::string& utf8_png_path) {
    HWND w = static_cast<HWND>(window);
    UpdateWindow(w);
    Sleep(300);
    RECT client;
    GetClientRect(w, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(w);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(w, screen);
    bool saved = false;
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        PrintWindow(w, memory, kClientOnly);
        SelectObject(memory, previous);
        CLSID png;
        if (find_png_encoder(png)) {
            Gdiplus::Bitmap image(bitmap, nullptr);
            // The path is UTF-8; GDI+ wants it whole in UTF-16, not byte by byte.
            const std::wstring path = n64os::host::widen(utf8_png_path);
            saved = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
        }
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    return saved;
}

}  // namespace zrv::setup
