// The output thread "zrv-audio": keeps the device topped up with frames resampled from the AI stream,
// and hands the AI to the wall-clock model whenever no device plays.
#include "audio/audio_output.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/ai_state.h"
#include "audio/audio_report.h"
#include "audio/frame_producer.h"
#include "audio/output_device.h"
#include "audio/wav_file.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/log_clock.h"

namespace zrv::audio {

namespace {

constexpr int kReadyPolls = 100;  // of 20 ms: 2 s for the device to open
constexpr auto kReadyPollInterval = std::chrono::milliseconds(20);
constexpr uint64_t kLoggedStarvations = 20;

struct OutputState {
    std::string wav_path;
    OutputSettings settings;
    std::thread thread;
    std::atomic<bool> ready{false};
    // Set with ready and kept: a device that failed soon after opening must not look like one that
    // never opened to init's wait.
    std::atomic<bool> was_ready{false};
    std::atomic<bool> stop{false};
    bool abandoned = false;  // under the AI mutex: init gave up waiting for the device
    std::atomic<uint64_t> device_starved{0};
    ProducerState producer;  // the thread's own; read at shutdown after the join
};

OutputState& output() {
    static OutputState* s = new OutputState;
    return *s;
}

std::atomic<OutputDeviceFactory> device_factory{&make_default_output_device};

// The device stopped while playing: from now the wall-clock model consumes, owing nothing for the
// time the device played.
void hand_ai_to_null_model() {
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    ai.output_open = false;
    ai.null_clock_ns = ai_clock_ns();
    ai.null_debt = 0;
    std::printf("[audio] WASAPI: o dispositivo falhou durante a reproducao; usando o modelo nulo\n");
    std::fflush(stdout);
}

// Tops the device up until stop is set; false when a device call failed.
bool play(OutputDevice& device, const MixFormat& format, uint32_t buffer_frames) {
    OutputState& out = output();
    AiState& ai = ai_state();
    const uint32_t target = top_up_target(format.rate, buffer_frames);
    while (!out.stop.load()) {
        device.wait();
        uint32_t queued = 0;
        if (!device.queued_frames(queued)) return false;
        if (queued == 0 && ai.current_valid.load(std::memory_order_relaxed)) {
            const uint64_t n = out.device_starved.fetch_add(1) + 1;
            if (n <= kLoggedStarvations) {
                std::printf("[audio %7.2fs] dispositivo sem quadros (thread de audio atrasada)\n",
                            n64os::log_clock_seconds());
                std::fflush(stdout);
            }
        }
        if (queued >= target) continue;
        const uint32_t frames = target - queued;
        uint8_t* buffer = device.get_buffer(frames);
        if (!buffer) return false;
        {
            std::lock_guard<std::mutex> lock(ai_mutex());
            const double step = static_cast<double>(ai.ai_rate.load(std::memory_order_relaxed)) / format.rate;
            produce_frames(ai, out.settings, format, step, buffer, frames, out.producer);
        }
        device.release_buffer(frames);
    }
    return true;
}

// The thread body: WASAPI on Windows, a test's device elsewhere.
void wasapi_thread() {
    n64os::host::set_current_thread_name("zrv-audio");
    OutputState& out = output();
    std::unique_ptr<OutputDevice> device = device_factory.load()();
    if (!device) return;
    MixFormat format;
    uint32_t buffer_frames = 0;
    if (!device->open(format, buffer_frames)) return;
    {
        std::lock_guard<std::mutex> lock(ai_mutex());
        if (out.abandoned) {
            // Too late: the wall-clock model already consumes and two consumers would race.
            device->close();
            return;
        }
        out.ready.store(true);
        out.was_ready.store(true);
    }
    const bool ended_well = device->start() && play(*device, format, buffer_frames);
    if (!ended_well) hand_ai_to_null_model();
    device->close();
    out.ready.store(false);
}

}  // namespace

void set_output_device_factory(OutputDeviceFactory factory) {
    device_factory.store(factory ? factory : &make_default_output_device);
}

void audio_output_init(const std::optional<std::string>& utf8_wav_file, bool play_output) {
    OutputState& out = output();
    out.wav_path = utf8_wav_file.value_or("");
    out.settings = output_settings_from_environment();
    out.stop.store(false);
    out.was_ready.store(false);
    out.abandoned = false;
    out.device_starved.store(0);
    out.producer = {};
    {
        std::lock_guard<std::mutex> lock(ai_mutex());
        AiState& ai = ai_state();
        ai.capture_active = !out.wav_path.empty();
        ai.output_open = play_output;
    }
    if (!play_output) return;
    if (device_factory.load() == &make_default_output_device && !platform_has_output_device()) {
        std::lock_guard<std::mutex> lock(ai_mutex());
        ai_state().output_open = false;
        std::printf("[audio] sem dispositivo de saida nesta plataforma; usando o modelo nulo\n");
        std::fflush(stdout);
        return;
    }
    out.thread = std::thread(wasapi_thread);
    for (int i = 0; i < kReadyPolls && !out.was_ready.load(); ++i) std::this_thread::sleep_for(kReadyPollInterval);
    std::lock_guard<std::mutex> lock(ai_mutex());
    if (!out.was_ready.load()) {
        out.abandoned = true;
        AiState& ai = ai_state();
        ai.output_open = false;
        ai.null_clock_ns = ai_clock_ns();
        ai.null_debt = 0;
    }
}

void audio_output_shutdown() {
    OutputState& out = output();
    out.stop.store(true);
    if (out.thread.joinable()) out.thread.join();
    out.thread = std::thread();
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    print_audio_report(ai, {out.producer.silent_frames, out.device_starved.load(), out.settings.use_sinc});
    if (!out.wav_path.empty()) write_wav_capture(out.wav_path, ai.capture, ai.ai_rate.load());
}

}  // namespace zrv::audio
