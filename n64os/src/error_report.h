#pragma once
// Fatal-condition reporting shared by every part of the runtime.
#include <string>

namespace n64os {

using MessageBoxCallback = void (*)(const char* text);

void set_message_box_callback(MessageBoxCallback callback);
// Prints "<text>\n" on standard error, then hands the text to the host's callback. Never exits.
void message_box(const char* text);
inline void message_box(const std::string& text) { message_box(text.c_str()); }
// Prints the exit line on standard error and ends the process at once with the status.
[[noreturn]] void quick_exit(const char* file, int line, const char* function, int status = 1);

}  // namespace n64os
