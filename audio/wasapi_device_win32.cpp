// The default render endpoint through WASAPI: shared mode, event-driven, the thread registered with
// MMCSS as "Pro Audio".
#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <cstdio>

#include "audio/output_device.h"

namespace zrv::audio {

namespace {

constexpr REFERENCE_TIME kRequestedBuffer = 1000000;  // 100 ms in 100 ns units
constexpr DWORD kWaitMs = 100;
constexpr WORD kFormatExtensible = 0xFFFE;

// Nulling the pointer makes a second call harmless, which close() relies on.
template <typename T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The sample format of the endpoint's mix format; an extensible one names its kind in its sub-format.
bool mix_sample_format(const WAVEFORMATEX* wf, SampleFormat& out) {
    uint32_t sub_format = 0;
    uint16_t valid_bits = wf->wBitsPerSample;
    // The extensible layout adds 22 bytes after the plain header; with a smaller cbSize those
    // fields are not there to be read.
    if (wf->wFormatTag == kFormatExtensible && wf->cbSize >= 22) {
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wf);
        // For the standard sub-formats the first GUID field holds the plain tag: 1 for integer
        // PCM, 3 for float.
        sub_format = ext->SubFormat.Data1;
        valid_bits = ext->Samples.wValidBitsPerSample;
    }
    return sample_format_of(wf->wFormatTag, sub_format, wf->wBitsPerSample, valid_bits, out);
}

// Owns everything open() acquires. Each member stays null or false until its step succeeds, so
// close() can undo an open() that stopped anywhere. The calls from open() to close() belong on one
// thread, because both COM initialisation and the MMCSS registration are per thread.
class WasapiDevice final : public OutputDevice {
public:
    ~WasapiDevice() override { close(); }

    bool open(MixFormat& format, uint32_t& buffer_frames) override {
        // S_FALSE, COM already initialised on this thread, also counts as success and needs its
        // own CoUninitialize. A failure is not fatal here: it only keeps close() from
        // uninitialising.
        com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      reinterpret_cast<void**>(&enumerator_));
        if (FAILED(hr)) return fail("MMDeviceEnumerator", hr);
        hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint_);
        if (FAILED(hr)) return fail("GetDefaultAudioEndpoint", hr);
        hr = activate();
        if (FAILED(hr)) return fail("Activate", hr);
        hr = client_->GetMixFormat(&mix_);
        if (FAILED(hr)) return fail("GetMixFormat", hr);
        if (!mix_sample_format(mix_, format.sample)) {
            std::printf("[audio] WASAPI: formato de mistura nao suportado (tag 0x%04X, %u bits); usando o modelo "
                        "nulo\n",
                        static_cast<unsigned>(mix_->wFormatTag), static_cast<unsigned>(mix_->wBitsPerSample));
            std::fflush(stdout);
            close();
            return false;
        }
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kRequestedBuffer, 0, mix_,
                                 nullptr);
        if (FAILED(hr)) {
            // Some engines refuse the requested duration; their own default always works.
            release(client_);
            // activate() overwrites client_, so the refused client had to be released first or it
            // would leak. The zero duration below asks for the engine's default.
            hr = activate();
            if (FAILED(hr)) return fail("Activate", hr);
            hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix_, nullptr);
            if (FAILED(hr)) return fail("Initialize", hr);
        }
        // Auto-reset: each wake in wait() uses up one signal.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event_) client_->SetEventHandle(event_);
        hr = client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_));
        if (FAILED(hr)) return fail("GetService", hr);
        UINT32 frames = 0;
        client_->GetBufferSize(&frames);
        // Rate and channels are filled in only at the end, but format.sample was already written
        // by the format check, so a caller must ignore format when open() fails.
        format.rate = mix_->nSamplesPerSec;
        format.channels = mix_->nChannels;
        buffer_frames = frames;
        std::printf("[audio] WASAPI ativo: %lu Hz, %u canais, %s, buffer %u quadros\n",
                    static_cast<unsigned long>(format.rate), format.channels, sample_format_name(format.sample),
                    frames);
        std::fflush(stdout);
        return true;
    }

    bool start() override {
        DWORD task_index = 0;
        // The index must be 0 on a first registration. If registration fails, playback goes on at
        // normal priority; only Start() decides the result.
        mmcss_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
        started_ = SUCCEEDED(client_->Start());
        return started_;
    }

    void wait() override {
        // Without an event the stream still plays; a plain sleep keeps the loop from spinning.
        if (event_) {
            // A timeout and a signal look the same to the caller, which has to ask queued_frames()
            // how much room there is.
            WaitForSingleObject(event_, kWaitMs);
        } else {
            Sleep(10);
        }
    }

    bool queued_frames(uint32_t& frames) override {
        // Padding is what was written but not yet played: with a 4800-frame buffer and 1200
        // queued, 3600 frames can be requested.
        UINT32 padding = 0;
        if (FAILED(client_->GetCurrentPadding(&padding))) return false;
        frames = padding;
        return true;
    }

    uint8_t* get_buffer(uint32_t frames) override {
        BYTE* data = nullptr;
        // Asking for more than the free room fails and gives null. After a success,
        // release_buffer() must follow before the next request.
        if (FAILED(render_->GetBuffer(frames, &data))) return nullptr;
        return data;
    }

    void release_buffer(uint32_t frames) override { render_->ReleaseBuffer(frames, 0); }

    // Safe to repeat, as every member is reset once released; fail(), the destructor and the
    // caller may all reach it. The stream stops before its interfaces go, and the event is closed
    // only after the client that signals it.
    void close() override {
        if (started_) client_->Stop();
        started_ = false;
        if (mmcss_) AvRevertMmThreadCharacteristics(mmcss_);
        mmcss_ = nullptr;
        release(render_);
        release(client_);
        release(endpoint_);
        release(enumerator_);
        // GetMixFormat allocates this block with the COM task allocator, so it needs the matching
        // free.
        if (mix_) CoTaskMemFree(mix_);
        mix_ = nullptr;
        if (event_) CloseHandle(event_);
        event_ = nullptr;
        // Comes last because the Release calls above still need COM.
        if (com_ready_) CoUninitialize();
        com_ready_ = false;
    }

private:
    HRESULT activate() {
        return endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_));
    }

    // Returns false so that each step of open() can log, clean up and leave in one statement.
    bool fail(const char* step, HRESULT hr) {
        std::printf("[audio] WASAPI: %s falhou (0x%08lX); usando o modelo nulo\n", step,
                    static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        std::fflush(stdout);
        close();
        return false;
    }

    bool com_ready_ = false;
    IMMDeviceEnumerator* enumerator_ = nullptr;
    IMMDevice* endpoint_ = nullptr;
    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    WAVEFORMATEX* mix_ = nullptr;
    HANDLE event_ = nullptr;
    HANDLE mmcss_ = nullptr;
    bool started_ = false;
};

}  // namespace

bool platform_has_output_device() { return true; }
std::unique_ptr<OutputDevice> make_default_output_device() { return std::make_unique<WasapiDevice>(); }

}  // namespace zrv::audio
