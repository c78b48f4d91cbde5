#pragma once
// What the output thread needs of a sound device: the default endpoint's shared-mode mix format, an
// event-driven stream with a buffer of known size, how much it still holds, a region to fill and its
// release. WASAPI serves it on Windows; tests put in a device of their own.
#include <cstdint>
#include <memory>

#include "audio/frame_producer.h"

namespace zrv::audio {

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // Opens the default endpoint on the calling thread; on failure logs the failing step and releases
    // what it took.
    virtual bool open(MixFormat& format, uint32_t& buffer_frames) = 0;
    // Raises the calling thread to audio scheduling and starts the stream.
    virtual bool start() = 0;
    // Until the device asks for more, at most 100 ms.
    virtual void wait() = 0;
    virtual bool queued_frames(uint32_t& frames) = 0;
    // A writable region of `frames` frames, or null on failure; then its release.
    virtual uint8_t* get_buffer(uint32_t frames) = 0;
    virtual void release_buffer(uint32_t frames) = 0;
    // Stops the stream, leaves audio scheduling and releases everything opened.
    virtual void close() = 0;
};

// The platform's default device; the native build has none and plays nothing.
bool platform_has_output_device();
std::unique_ptr<OutputDevice> make_default_output_device();

using OutputDeviceFactory = std::unique_ptr<OutputDevice> (*)();
// Tests hand the output their own device; null restores the platform's.
void set_output_device_factory(OutputDeviceFactory factory);

}  // namespace zrv::audio
