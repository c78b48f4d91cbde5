/*
 * Prints fatal messages and exit lines to standard error, and passes messages on to a host
 * callback if one is set.
 */
#include "n64os/src/error_report.h"

#include <atomic>
#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace n64os {

static std::atomic<MessageBoxCallback> message_box_callback{nullptr};

void set_message_box_callback(MessageBoxCallback callback) { message_box_callback.store(callback); }

void message_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // Loaded once into cb, so a concurrent change cannot slip a null in between test and call.
    if (MessageBoxCallback cb = message_box_callback.load()) cb(text);
}

void quick_exit(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    host::exit_now(status);
}

}  // namespace n64os
