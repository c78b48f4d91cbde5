// The window's key array as the input code reads it.
#include <gtest/gtest.h>

#include "video/window_keys.h"

namespace zrv::video {
namespace {

TEST(WindowKeys, PressReleaseFocusLossAndCodesOutOfRange) {
    set_key_state(0x41, true);
    set_key_state(255, true);
    set_key_state(300, true);  // ignored
    EXPECT_TRUE(key_down(0x41));
    EXPECT_TRUE(key_down(255));
    EXPECT_FALSE(key_down(300));
    EXPECT_FALSE(key_down(-1));
    set_key_state(0x41, false);
    EXPECT_FALSE(key_down(0x41));
    set_key_state(0x20, true);
    release_all_keys();
    for (int k = 0; k < 256; k++) EXPECT_FALSE(key_down(k)) << k;
}

}  // namespace
}  // namespace zrv::video
