#pragma once
// Report lines built in pieces and printed whole, so that lines of other threads do not cut into them.
#include <string>

namespace zrv::video {

#if defined(__MINGW32__)
#define ZRV_TEXT_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define ZRV_TEXT_FORMAT __attribute__((format(printf, 2, 3)))
#endif

// Appends the formatted text, whatever its length.
void append_text(std::string& out, const char* format, ...) ZRV_TEXT_FORMAT;

}  // namespace zrv::video
