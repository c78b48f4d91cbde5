/*
 * Prints the closing statistics from the AI counters, the output thread's counts and the audio
 * gate's counts. It changes no state, and the lines on refused buffers and delivery times appear
 * only when there is something to tell.
 */
#include "audio/audio_report.h"

#include <cmath>
#include <cstdio>

#include "audio/audio_gate_counts.h"

namespace zrv::audio {

namespace {
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }
}  // namespace

void print_audio_report(const AiState& ai, const OutputCounts& output) {
    const AiCounters& c = ai.counters;
    const uint32_t rate = ai.ai_rate.load(std::memory_order_relaxed);
    // The whole run is converted at the rate in force now: 64000 frames at 32000 Hz give 2.00 s.
    const double seconds = rate == 0 ? 0.0 : static_cast<double>(c.frames_consumed) / rate;
    // sum_squares holds two samples per frame, hence the factor 2. A single frame (3, 4) gives
    // sqrt(25 / 2), about 3.5.
    const double rms = c.frames_consumed == 0 ? 0.0 : std::sqrt(c.sum_squares / (2.0 * c.frames_consumed));
    // Played frames count at the AI rate, silent_frames at the device rate, so the two are not
    // directly comparable.
    std::printf("[audio] osAiSetNextBuffer: %llu chamadas (%llu recusadas por AI cheia), %llu quadros enfileirados; "
                "osAiGetStatus: %llu; tocados %llu quadros (%.2f s a %u Hz); pico %d; RMS %.1f; quadros nao nulos "
                "%llu; saida real: %s; faltas no dispositivo: %llu; vezes sem quadros no dispositivo: %llu\n",
                ull(c.set_next_calls), ull(c.refused), ull(c.frames_queued), ull(c.status_calls), ull(c.frames_consumed),
                seconds, rate, c.peak, rms, ull(c.nonzero_frames), ai.output_open ? "sim" : "nao",
                ull(output.silent_frames), ull(output.device_starved));
    if (c.refused_outside > 0) {
        std::printf("[audio] osAiSetNextBuffer: %llu buffers recusados por estarem fora da memoria do jogo\n",
                    ull(c.refused_outside));
    }
    // Both times are stamped on every call, refused or empty ones included, so one call is enough
    // to make first_delivery valid.
    if (c.set_next_calls > 0) {
        std::printf("[audio] primeira entrega em %.2fs, ultima em %.2fs\n", ai.first_delivery, ai.last_delivery);
    }
    const GateCounts pump = audio_gate_counts(0);
    const GateCounts music = audio_gate_counts(1);
    std::printf("[audio] audio a 30 Hz no Enhanced: bomba %llu de %llu chamadas puladas, musica %llu de %llu\n",
                ull(pump.skips), ull(pump.calls), ull(music.skips), ull(music.calls));
    // The 120 ms and 2048 in this text repeat kStallSeconds and kMixLimitFrames of
    // ai_interface.cpp; change them together.
    std::printf("[audio] diagnostico: anel velho %llu ocorrencias (%llu quadros); bomba parada > 120 ms: %llu vezes "
                "(maior pausa %.0f ms); avanco da AI maior que 2048 quadros: %llu vezes (maior avanco %u quadros); "
                "reamostragem: %s\n",
                ull(ai.stale.occurrences), ull(ai.stale.frames), ull(c.stalls), c.max_stall * 1000.0, ull(c.advances),
                c.max_advance, output.use_sinc ? "sinc 32 pontos" : "linear");
    std::fflush(stdout);
}

}  // namespace zrv::audio
