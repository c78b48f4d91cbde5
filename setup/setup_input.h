#pragma once
// The window's keyboard, mouse and timer messages turned into the screen's commands. Positions are
// client pixels; keys are Windows virtual-key codes.
#include <cstdint>

namespace zrv::setup {

// The virtual-key codes the screen answers to.
namespace vk {
constexpr unsigned Back = 0x08;
constexpr unsigned Return = 0x0D;
constexpr unsigned Escape = 0x1B;
constexpr unsigned Space = 0x20;
constexpr unsigned Delete = 0x2E;
constexpr unsigned Digit1 = 0x31;
constexpr unsigned Numpad1 = 0x61;
constexpr unsigned I = 0x49;
constexpr unsigned L = 0x4C;
constexpr unsigned M = 0x4D;
constexpr unsigned P = 0x50;
}  // namespace vk

void setup_key_down(unsigned key);
// The id of the topmost registered rectangle under the point; -1 when none.
int32_t setup_hit_test(float x, float y);
void setup_mouse_move(float x, float y);
void setup_mouse_leave();
void setup_left_click(float x, float y);
void setup_timer(unsigned timer);

}  // namespace zrv::setup
