#pragma once
// Which control-scheme row pads use right now: the modern row only while a race is being driven.

namespace zrv::input {

// Set from the configured scheme each time the bindings are applied.
void set_modern_scheme_configured(bool modern);
bool modern_scheme_configured();

// 1 while the modern scheme is configured and a race driven by players is live (recording pads, not
// paused, race steps still advancing within the last 0.3 s); else 0.
unsigned modern_scheme_active();

// Forgets the last seen race frame counter (for tests).
void reset_scheme_judge();

}  // namespace zrv::input
