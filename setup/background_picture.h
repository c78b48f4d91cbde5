#pragma once
// The setup screen's background picture: a JPEG drawn by our own generator at build time.
#include <cstddef>

namespace zrv::setup {

extern const unsigned char kBackgroundJpeg[];
extern const size_t kBackgroundJpegSize;

}  // namespace zrv::setup
