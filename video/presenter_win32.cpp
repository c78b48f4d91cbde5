// The Direct3D 11 presenter: device, flip-model swap chain, the scaling shaders, and the thread
// "zrv-present" whose passes show the frames that frame_pacing.h chooses.
#include <windows.h>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi1_5.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "n64os/src/host/host_os.h"
#include "shell/system_report.h"
#include "video/bmp_shot.h"
#include "video/clock_us.h"
#include "video/display_fit.h"
#include "video/presenter.h"
#include "video/presenter_rules.h"
#include "video/presenter_shader.h"
#include "video/presenter_shared.h"

namespace zrv::video {

namespace {

using Microsoft::WRL::ComPtr;

// Owned by the presenter thread; members are released in the reverse of this order.
struct PresenterGpu {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain1> chain;
    ComPtr<IDXGISwapChain2> chain2;  // absent under Wine: no waitable object then
    ComPtr<ID3D11Texture2D> back_buffer;
    ComPtr<ID3D11RenderTargetView> back_buffer_view;
    ComPtr<ID3D11VertexShader> vertex_shader;
    ComPtr<ID3D11PixelShader> pixel_shader;
    ComPtr<ID3D11SamplerState> point_sampler;
    ComPtr<ID3D11SamplerState> linear_sampler;
    ComPtr<ID3D11Buffer> constants;
    ComPtr<ID3D11Texture2D> frame_texture;
    ComPtr<ID3D11ShaderResourceView> frame_view;
    // Size of frame_texture. draw() takes the aspect ratio and the shader's texSize from here,
    // since a pass without a new frame has no PresentFrame to ask.
    uint32_t texture_width = 0;
    uint32_t texture_height = 0;
    const uint8_t* last_uploaded = nullptr;
    // Shares ownership of the pixels behind last_uploaded. Without it the copies' storage could be
    // refilled at the same address, and upload() would mistake the new picture for the one already
    // on the texture.
    SharedPixels last_uploaded_ref;
    // The picture as the last draw left it, shown again by a copy while nothing new comes.
    ComPtr<ID3D11Texture2D> drawn;
    bool drawn_current = false;  // `drawn` holds the draw of the frame and size shown now
    // A plain handle that no ComPtr releases; present_thread_main() closes it after the loop.
    HANDLE waitable = nullptr;
    // The flags the chain was created with. ResizeBuffers must be given the same waitable and
    // tearing flags again.
    UINT chain_flags = 0;
};

// Byte image of the shader's cbuffer. HLSL packs into 16-byte registers: the two float2 fill the
// first, mode and the float3 fill the second, which makes 32 bytes. Constant buffer sizes must be
// multiples of 16, so new fields have to come out of the padding or add a whole register.
struct Constants {
    float tex_size[2];
    float scale[2];
    uint32_t mode;
    float pad[3];
};
static_assert(sizeof(Constants) == 32);

HWND present_window = nullptr;
zrv::shell::Settings present_settings;
HANDLE frame_event = nullptr;
HANDLE stop_event = nullptr;  // only the stop request ends the wait for the next expected vblank early
std::atomic<bool> stop_requested{false};
std::atomic<bool> tearing_supported{false};
// The back buffer's size as DXGI reports it, not the size last asked for. follow_window_size()
// compares the window against it.
uint32_t chain_width = 0;
uint32_t chain_height = 0;
std::thread present_thread;
std::atomic<bool> injected_pending{false};
std::atomic<uint32_t> injected_result{0};

bool vsync_on() { return present_settings.vsync_off == 0; }

std::string utf8_of(const wchar_t* wide) {
    char out[129] = {};
    // The conversion may fill 128 of the 129 zeroed bytes, so the last byte stays a terminator.
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof(out) - 1, nullptr, nullptr);
    return out;
}

int frame_latency() {
    const std::string text = n64os::host::get_env("ZRV_PRESENT_LATENCY");
    // An unset variable has to reach the rule as null to give 2, whereas text holding no number
    // gives 1; has_env tells the two apart. The string must outlive the call because the rule
    // reads through its pointer.
    return frame_latency_from_text(n64os::host::has_env("ZRV_PRESENT_LATENCY") ? text.c_str() : nullptr);
}

void apply_frame_latency(PresenterGpu& gpu) {
    const UINT latency = static_cast<UINT>(frame_latency());
    // A chain made with the waitable flag carries its own latency limit, so the setting goes to
    // the chain when IDXGISwapChain2 is there and to the device otherwise.
    if (gpu.chain2) {
        gpu.chain2->SetMaximumFrameLatency(latency);
        return;
    }
    ComPtr<IDXGIDevice1> dxgi_device;
    if (SUCCEEDED(gpu.device.As(&dxgi_device))) dxgi_device->SetMaximumFrameLatency(latency);
}

void read_chain_size(PresenterGpu& gpu) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    gpu.chain->GetDesc1(&desc);
    chain_width = desc.Width;
    chain_height = desc.Height;
}

// Runs at start and again after a size change. The old references go first, and clearing
// drawn_current makes the next compose() draw instead of copying a picture of the former size. A
// failure to create `drawn` does not count as a failure here.
bool create_back_buffer_view(PresenterGpu& gpu) {
    gpu.back_buffer_view.Reset();
    gpu.back_buffer.Reset();
    gpu.drawn.Reset();
    gpu.drawn_current = false;
    // Under Direct3D 11, buffer 0 of a flip-model chain stands for the current back buffer, so
    // this one view stays usable from Present to Present until the next resize.
    if (FAILED(gpu.chain->GetBuffer(0, IID_PPV_ARGS(&gpu.back_buffer))) ||
        FAILED(gpu.device->CreateRenderTargetView(gpu.back_buffer.Get(), nullptr, &gpu.back_buffer_view))) {
        std::printf("[present] nao criou a view do back buffer\n");
        return false;
    }
    // Without room for the copy every pass draws.
    D3D11_TEXTURE2D_DESC desc{};
    gpu.back_buffer->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_DEFAULT;
    // The copy is just a source and a target of CopyResource, so it needs no binding. Size, format
    // and sample count stay those of the back buffer, because CopyResource demands matching
    // textures.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    gpu.device->CreateTexture2D(&desc, nullptr, &gpu.drawn);
    return true;
}

ComPtr<ID3DBlob> compile_shader(const char* entry, const char* target) {
    ComPtr<ID3DBlob> code, errors;
    const HRESULT hr = D3DCompile(kPresenterShaderSource, std::strlen(kPresenterShaderSource), "zrv_present", nullptr,
                                  nullptr, entry, target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    if (FAILED(hr)) {
        std::printf("[present] erro de shader (%s): %s\n", entry,
                    errors ? static_cast<const char*>(errors->GetBufferPointer()) : "?");
        return nullptr;
    }
    return code;
}

ComPtr<ID3D11SamplerState> create_sampler(ID3D11Device* device, D3D11_FILTER filter) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    // The bicubic taps reach past the picture's edge. Clamping repeats the border texels there,
    // where wrapping would bring in colour from the opposite side.
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxLOD = FLT_MAX;
    ComPtr<ID3D11SamplerState> sampler;
    device->CreateSamplerState(&desc, &sampler);
    return sampler;
}

// Steps of the thread's start; any failure has printed its line.
bool create_gpu(PresenterGpu& gpu) {
    // The shaders are compiled for vs_4_0 and ps_4_0, which level 10_0 can already run, so the
    // list goes down that far.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION,
                                   &gpu.device, nullptr, &gpu.context);
    if (FAILED(hr)) {
        std::printf("[present] D3D11CreateDevice falhou (0x%08X)\n", static_cast<unsigned>(hr));
        return false;
    }
    // The swap chain must come from the factory behind the device's own adapter, so the code
    // climbs from device to adapter to factory instead of creating a new factory.
    ComPtr<IDXGIDevice> dxgi_device;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    if (FAILED(gpu.device.As(&dxgi_device)) || FAILED(dxgi_device->GetAdapter(&adapter)) ||
        FAILED(adapter->GetParent(IID_PPV_ARGS(&factory)))) {
        std::printf("[present] DXGI indisponivel\n");
        return false;
    }
    DXGI_ADAPTER_DESC adapter_desc{};
    adapter->GetDesc(&adapter_desc);
    // presenter_report() prints once this name is non-empty, even if a later step of the start
    // fails. It is written before the start's promise is fulfilled, so presenter_start() can read
    // it afterwards.
    presenter_shared().adapter_name = utf8_of(adapter_desc.Description);

    ComPtr<IDXGIFactory5> factory5;
    if (SUCCEEDED(factory.As(&factory5))) {
        BOOL allow = FALSE;
        if (SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof(allow)))) {
            tearing_supported.store(allow == TRUE);
        }
    }

    // Width and Height stay 0, which makes DXGI take the window's client size; read_chain_size()
    // fetches the outcome. The flip model requires at least two buffers and a sample count of 1.
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 3;
    desc.Scaling = DXGI_SCALING_NONE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    // The tearing flag may be set just where the factory reports support, and Present can later
    // ask for tearing only on a chain created with it.
    if (tearing_supported.load()) desc.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    gpu.chain_flags = desc.Flags;
    hr = factory->CreateSwapChainForHwnd(gpu.device.Get(), present_window, &desc, nullptr, nullptr, &gpu.chain);
    if (FAILED(hr)) {
        std::printf("[present] CreateSwapChainForHwnd falhou (0x%08X)\n", static_cast<unsigned>(hr));
        return false;
    }
    // Without IDXGISwapChain2 the device's latency setting stands in, and passes are paced by the
    // vblank estimate instead of the waitable object.
    gpu.chain.As(&gpu.chain2);
    // Stops DXGI from watching the window's messages and from switching to full screen by itself
    // on Alt+Enter.
    factory->MakeWindowAssociation(present_window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    apply_frame_latency(gpu);
    if (gpu.chain2) gpu.waitable = gpu.chain2->GetFrameLatencyWaitableObject();
    read_chain_size(gpu);
    if (!create_back_buffer_view(gpu)) return false;

    ComPtr<ID3DBlob> vs = compile_shader("vs_main", "vs_4_0");
    ComPtr<ID3DBlob> ps = vs ? compile_shader("ps_main", "ps_4_0") : nullptr;
    if (!vs || !ps) return false;
    if (FAILED(gpu.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &gpu.vertex_shader)) ||
        FAILED(gpu.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &gpu.pixel_shader))) {
        std::printf("[present] nao criou os shaders\n");
        return false;
    }
    gpu.point_sampler = create_sampler(gpu.device.Get(), D3D11_FILTER_MIN_MAG_MIP_POINT);
    gpu.linear_sampler = create_sampler(gpu.device.Get(), D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);

    D3D11_BUFFER_DESC cb{};
    cb.ByteWidth = sizeof(Constants);
    // Dynamic with CPU write access, because draw() rewrites the whole block through Map.
    cb.Usage = D3D11_USAGE_DYNAMIC;
    cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    cb.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    return SUCCEEDED(gpu.device->CreateBuffer(&cb, nullptr, &gpu.constants));
}

double nominal_refresh_period_us() {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    // Windows reports a frequency of 0 or 1 for the hardware's default rate, which is no usable
    // number, hence the lower bound of 2. At 144 Hz the result is about 6944 microseconds; when a
    // query fails, the 60 Hz timeline's own period stands in.
    if (GetMonitorInfoW(MonitorFromWindow(present_window, MONITOR_DEFAULTTONEAREST), &info) &&
        EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency >= 2) {
        return 1000000.0 / mode.dmDisplayFrequency;
    }
    return kFramePeriodUs;
}

void follow_window_size(PresenterGpu& gpu) {
    RECT client{};
    if (!GetClientRect(present_window, &client)) return;
    // An empty client area counts as one pixel, because ResizeBuffers reads a size of 0 as a
    // request to use the window's size.
    const uint32_t width = static_cast<uint32_t>(std::max<LONG>(1, client.right - client.left));
    const uint32_t height = static_cast<uint32_t>(std::max<LONG>(1, client.bottom - client.top));
    if (width == chain_width && height == chain_height) return;
    // ResizeBuffers fails while references to the back buffers remain, and the context's binding
    // is one of them. It has to be undone along with the view and the texture.
    gpu.context->OMSetRenderTargets(0, nullptr, nullptr);
    gpu.back_buffer_view.Reset();
    gpu.back_buffer.Reset();
    gpu.drawn.Reset();
    // A count of 0 and DXGI_FORMAT_UNKNOWN keep the existing buffers' number and format. If the
    // call fails, chain_width and chain_height keep their old values, so the next pass tries
    // again.
    if (SUCCEEDED(gpu.chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, gpu.chain_flags))) {
        read_chain_size(gpu);
        apply_frame_latency(gpu);
    }
    // Needed after a failed resize as well, since the view of the old buffers was released above.
    create_back_buffer_view(gpu);
}

void upload(PresenterGpu& gpu, const PresentFrame& frame) {
    const uint8_t* pixels = frame.pixels->data();
    if (pixels == gpu.last_uploaded) return;  // a republished frame is on the texture already
    gpu.last_uploaded = pixels;
    gpu.drawn_current = false;
    gpu.last_uploaded_ref = frame.pixels;
    // Frames of the same size reuse the texture; a change of either dimension builds it and its
    // view anew.
    if (!gpu.frame_texture || frame.width != gpu.texture_width || frame.height != gpu.texture_height) {
        gpu.frame_view.Reset();
        gpu.frame_texture.Reset();
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = frame.width;
        desc.Height = frame.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(gpu.device->CreateTexture2D(&desc, nullptr, &gpu.frame_texture)) ||
            FAILED(gpu.device->CreateShaderResourceView(gpu.frame_texture.Get(), nullptr, &gpu.frame_view))) {
            // With both gone, draw() leaves the screen black, and the next frame with other pixels
            // tries the creation again.
            gpu.frame_view.Reset();
            gpu.frame_texture.Reset();
            return;
        }
        gpu.texture_width = frame.width;
        gpu.texture_height = frame.height;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // WRITE_DISCARD hands out fresh memory while the GPU may still be reading the previous
    // picture. Its content is undefined, so the loop below has to fill the complete picture.
    if (FAILED(gpu.context->Map(gpu.frame_texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    const size_t row_bytes = static_cast<size_t>(frame.width) * 4;
    // The driver may pad its rows, so RowPitch can exceed width * 4 and a single block copy would
    // shear the picture. A row of 320 pixels takes 1280 bytes from the source, while the target
    // advances by RowPitch.
    for (uint32_t row = 0; row < frame.height; row++) {
        std::memcpy(static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(row) * mapped.RowPitch,
                    pixels + row * row_bytes, row_bytes);
    }
    gpu.context->Unmap(gpu.frame_texture.Get(), 0);
}

void draw(PresenterGpu& gpu) {
    ID3D11RenderTargetView* target = gpu.back_buffer_view.Get();
    // Bound again on each draw, because Present on a flip-model chain unbinds the back buffer.
    gpu.context->OMSetRenderTargets(1, &target, nullptr);
    const float black[4] = {0, 0, 0, 1};
    // Clears beyond the viewport too, which gives the black bars around a fitted picture. Before
    // the first upload this black is the whole result.
    if (target) gpu.context->ClearRenderTargetView(target, black);
    if (!gpu.frame_view || !target) return;
    const Viewport v = presenter_viewport(gpu.texture_width, gpu.texture_height, static_cast<float>(chain_width),
                                          static_cast<float>(chain_height), present_settings.aspect_stretch == 1);
    const D3D11_VIEWPORT viewport{v.left, v.top, v.width, v.height, 0.0f, 1.0f};
    gpu.context->RSSetViewports(1, &viewport);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(gpu.context->Map(gpu.constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        Constants c{};
        c.tex_size[0] = static_cast<float>(gpu.texture_width);
        c.tex_size[1] = static_cast<float>(gpu.texture_height);
        // Screen pixels per texel: a texture 320 wide in a viewport 1280 wide gives 4. The sharp
        // filter derives the width of its blended step from this.
        c.scale[0] = v.width / c.tex_size[0];
        c.scale[1] = v.height / c.tex_size[1];
        c.mode = std::min<uint32_t>(static_cast<uint32_t>(present_settings.filter), 3);
        std::memcpy(mapped.pData, &c, sizeof(c));
        gpu.context->Unmap(gpu.constants.Get(), 0);
    }
    gpu.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    gpu.context->IASetInputLayout(nullptr);
    gpu.context->VSSetShader(gpu.vertex_shader.Get(), nullptr, 0);
    gpu.context->PSSetShader(gpu.pixel_shader.Get(), nullptr, 0);
    ID3D11Buffer* constants = gpu.constants.Get();
    gpu.context->PSSetConstantBuffers(0, 1, &constants);
    ID3D11ShaderResourceView* view = gpu.frame_view.Get();
    gpu.context->PSSetShaderResources(0, 1, &view);
    ID3D11SamplerState* sampler = present_settings.filter == 0 ? gpu.point_sampler.Get() : gpu.linear_sampler.Get();
    gpu.context->PSSetSamplers(0, 1, &sampler);
    gpu.context->Draw(3, 0);
}

// The pass's picture in the back buffer: drawn when the frame or the size changed, else the last
// draw copied back, the same pixels for a fraction of the work.
void compose(PresenterGpu& gpu) {
    // The discard swap effect leaves the back buffer undefined after Present, so it must be filled
    // again even when nothing has changed.
    if (gpu.drawn_current && gpu.drawn && gpu.back_buffer) {
        gpu.context->CopyResource(gpu.back_buffer.Get(), gpu.drawn.Get());
        return;
    }
    draw(gpu);
    if (!gpu.drawn || !gpu.back_buffer_view) return;
    // Has to happen before Present, while the drawn pixels are still there. When `drawn` is
    // missing, drawn_current stays false and the next pass draws again.
    gpu.context->CopyResource(gpu.drawn.Get(), gpu.back_buffer.Get());
    gpu.drawn_current = true;
}

// The one back-buffer BMP; a failure is silent.
void write_back_buffer_shot(PresenterGpu& gpu, const std::string& path) {
    ComPtr<ID3D11Texture2D> back_buffer;
    if (FAILED(gpu.chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer)))) return;
    D3D11_TEXTURE2D_DESC desc{};
    back_buffer->GetDesc(&desc);
    // The CPU cannot map the back buffer itself, so the pixels go through a staging texture.
    // Mapping that for reading waits until the GPU has finished the copy.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(gpu.device->CreateTexture2D(&desc, nullptr, &staging))) return;
    gpu.context->CopyResource(staging.Get(), back_buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(gpu.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return;
    if (write_bmp(path, static_cast<const uint8_t*>(mapped.pData), desc.Width, desc.Height, mapped.RowPitch)) {
        std::printf("[present] back buffer gravado em %s (%ux%u)\n", path.c_str(), desc.Width, desc.Height);
    }
    gpu.context->Unmap(staging.Get(), 0);
}

// Waits for this pass's moment: the waitable object, or without it the next expected vblank on a
// grid of the vblank estimate (a grid, so that the time a pass takes does not stretch the next
// interval and with it the estimate); with v-sync off the next published frame.
void wait_for_pass(PresenterGpu& gpu, int64_t& next_vblank_us) {
    if (!vsync_on()) {
        // The 50 ms limit lets the loop go on to check the window's size and the stop flag while
        // no frames arrive.
        WaitForSingleObject(frame_event, 50);
        return;
    }
    if (gpu.waitable) {
        // A limit of 100 ms keeps the thread from hanging here, and a stop request from waiting
        // longer than that, if the chain does not signal.
        WaitForSingleObjectEx(gpu.waitable, 100, TRUE);
        return;
    }
    const int64_t vb = presenter_shared().pacer.vblank_estimate_us();
    int64_t now = clock_us();
    next_vblank_us += vb;
    // Fallen behind by more than a vblank (a slow pass, a minimised window): a new grid from now.
    if (next_vblank_us < now - vb || next_vblank_us > now + 2 * vb) next_vblank_us = now + vb;
    // The timed wait ends about a millisecond early because it may overrun, and the Sleep(0) loop
    // closes the rest. With 16667 microseconds to go it waits 15 ms, which leaves about 1.7 ms to
    // the loop.
    if (next_vblank_us - now > 1500) {
        WaitForSingleObject(stop_event, static_cast<DWORD>((next_vblank_us - now - 1000) / 1000));
    }
    while (!stop_requested.load() && (now = clock_us()) < next_vblank_us) Sleep(0);
}

// The pacer's calls belong in this order: start_passes() once, then begin_pass(), choose() and,
// after a Present that did not lose the device, presented(). The loop ends on a stop request or on
// device loss.
void pass_loop(PresenterGpu& gpu) {
    FramePacer& pacer = presenter_shared().pacer;
    const bool vsync = vsync_on();
    const std::string shot_path = n64os::host::get_env("ZRV_PRESENT_SHOT");
    const std::string shot_at_text = n64os::host::get_env("ZRV_PRESENT_SHOT_AT");
    const double shot_at_s = shot_at_text.empty() ? 10.0 : std::strtod(shot_at_text.c_str(), nullptr);
    const int64_t loop_start = clock_us();
    bool shot_pending = !shot_path.empty();
    pacer.start_passes(nominal_refresh_period_us());
    int64_t next_vblank_us = clock_us();

    while (!stop_requested.load()) {
        // A minimised window shows nothing, so no pass is begun and the loop just looks again
        // every 30 ms.
        if (IsIconic(present_window)) {
            Sleep(30);
            continue;
        }
        wait_for_pass(gpu, next_vblank_us);
        if (stop_requested.load()) break;
        follow_window_size(gpu);
        // Reads the monitor's rate again whenever the low eight bits of the returned value are
        // zero, so a window moved to another monitor gets that one's period without a query on
        // each pass.
        if ((pacer.begin_pass() & 0xFF) == 0) pacer.set_nominal_period(nominal_refresh_period_us());
        const std::optional<PresentFrame> frame = pacer.choose(vsync);
        // With v-sync on, a pass without a new frame still presents, which keeps the passes tied
        // to the display. With it off there is nothing to show and the Present is skipped.
        if (!vsync && !frame) continue;
        if (frame) upload(gpu, *frame);
        compose(gpu);
        // frame_view stays null until a picture has been uploaded, so the shot cannot be the
        // initial black. It is taken before Present, after which the buffer's content is
        // undefined.
        if (shot_pending && gpu.frame_view &&
            static_cast<double>(clock_us() - loop_start) >= shot_at_s * 1000000.0) {
            shot_pending = false;
            write_back_buffer_shot(gpu, shot_path);
        }
        // DXGI accepts the tearing flag only together with a sync interval of 0.
        const UINT flags = !vsync && tearing_supported.load() ? DXGI_PRESENT_ALLOW_TEARING : 0;
        HRESULT hr = gpu.chain->Present(vsync ? 1 : 0, flags);
        // The real Present has already run; its result alone is replaced. The exchange clears the
        // request, so it acts on one Present.
        if (injected_pending.exchange(false)) hr = static_cast<HRESULT>(injected_result.load());
        if (is_device_lost(static_cast<uint32_t>(hr))) {
            std::printf("[present] dispositivo perdido (0x%08X): voltando ao GDI\n", static_cast<unsigned>(hr));
            // From here publish_frame_copy() and republish_last_frame() return early. The ended
            // thread stays joinable until presenter_stop() collects it.
            presenter_shared().active.store(false);
            break;
        }
        pacer.presented(vsync);
    }
}

void present_thread_main(std::promise<bool> started) {
    zrv::shell::set_thread_name("zrv-present");
    n64os::host::set_current_thread_priority(n64os::host::ThreadPriority::Highest);
    // Lives on this thread's stack, so the device objects are created, used and released on the
    // one thread.
    PresenterGpu gpu;
    const bool ok = create_gpu(gpu);
    // Must be reached on failure too, since presenter_start() blocks on this promise.
    started.set_value(ok);
    if (ok) pass_loop(gpu);
    if (gpu.waitable) CloseHandle(gpu.waitable);
    gpu.last_uploaded_ref.reset();
    // Unbinds what the context still refers to, so that the members' release really frees the
    // views and buffers.
    if (gpu.context) gpu.context->ClearState();
}

}  // namespace

bool presenter_start(void* window_handle, const zrv::shell::Settings& settings) {
    present_window = static_cast<HWND>(window_handle);
    zrv::shell::config_copy(present_settings, settings);
    presenter_shared().vsync = settings.vsync_off == 0;
    // Auto-reset: several frames published during one pass wake the thread once, and choose() then
    // decides among them.
    frame_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual-reset: once set, it stays signalled, so a wait that begins after the stop request
    // ends at once.
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_requested.store(false);
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    present_thread = std::thread(present_thread_main, std::move(started));
    // Blocks until create_gpu() is done, which also makes the adapter's name and the chain's size
    // readable here. A failed start joins the thread and leaves the handle empty, so
    // presenter_stop() then does nothing.
    if (!result.get()) {
        present_thread.join();
        present_thread = std::thread();
        return false;
    }
    // Set before the active flag, so that frames admitted by that flag already meet the right
    // floor.
    presenter_shared().pacer.set_latency_floor(
        latency_floor_us(settings.fps60 != 0, n64os::host::has_env("ZRV_NO_DEGLITCH")));
    presenter_shared().active.store(true);
    const bool vsync = settings.vsync_off == 0;
    std::printf("[present] D3D11 em \"%s\": swapchain %ux%u, v-sync %s%s, filtro %s\n",
                presenter_shared().adapter_name.c_str(), chain_width, chain_height, vsync ? "on" : "off",
                !vsync && tearing_supported.load() ? " (tearing permitido: VRR)" : "", filter_name(settings.filter));
    return true;
}

void presenter_stop() {
    if (!present_thread.joinable()) return;
    // The flag comes before the events, so a thread woken by either of them finds it set. Each
    // event serves a different wait: frame_event the one with v-sync off, stop_event the one for
    // the estimated vblank.
    stop_requested.store(true);
    presenter_shared().active.store(false);
    SetEvent(frame_event);
    SetEvent(stop_event);
    present_thread.join();
    present_thread = std::thread();
}

void presenter_fail_next_present(uint32_t result) {
    // The result is stored before the flag, so the presenter thread cannot take the request and
    // still read an older value.
    injected_result.store(result);
    injected_pending.store(true);
}

void signal_presenter_frame() {
    // The event is null until the first presenter_start(), while publish_frame() may signal
    // without checking whether the presenter is active.
    if (frame_event) SetEvent(frame_event);
}

}  // namespace zrv::video
