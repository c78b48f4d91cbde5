/*
 * Holds one mutable table of pad-button masks, indexed by control scheme and action, which starts
 * as a copy of constant defaults and is then read and overwritten in place. Indexes are checked
 * before the table is touched: a bad one reads as 0 or "?", and a bad write is dropped. Defaults
 * come straight from the constants, so they stay available after entries have been overwritten.
 */
#include "input/pads/binding_table.h"

#include <array>

#include "shell/settings.h"

namespace zrv::input {

namespace {

// The configuration names the actions in the same order.
static_assert(shell::kBindingActionCount == kActionCount);
constexpr uint16_t kActionButtons[kActionCount] = {n64btn::A, n64btn::B, n64btn::L, n64btn::R, n64btn::Z, n64btn::CUp};

// Rows follow the scheme index and columns the order of kActionButtons; a 0 mask, as for L in the
// modern row, leaves the action without a pad button.
constexpr PadButtons kDefaults[kSchemeCount][kActionCount] = {
    // classic
    {padbtn::A, padbtn::B | padbtn::X, padbtn::LB, padbtn::RB, padbtn::LT | padbtn::RT, padbtn::Y},
    // modern
    {padbtn::RT, padbtn::LT, 0, padbtn::A | padbtn::RB, padbtn::X | padbtn::LB, padbtn::Y},
};

// Filled with the defaults on first use, whoever touches it first.
std::array<std::array<PadButtons, kActionCount>, kSchemeCount>& table() {
    static std::array<std::array<PadButtons, kActionCount>, kSchemeCount> t = [] {
        std::array<std::array<PadButtons, kActionCount>, kSchemeCount> init{};
        for (unsigned s = 0; s < kSchemeCount; s++)
            for (unsigned a = 0; a < kActionCount; a++) init[s][a] = kDefaults[s][a];
        return init;
    }();
    return t;
}

}  // namespace

const char* action_key(unsigned action) { return action < kActionCount ? shell::kBindingActions[action] : "?"; }

uint16_t action_console_button(unsigned action) { return action < kActionCount ? kActionButtons[action] : 0; }

PadButtons default_binding(unsigned scheme, unsigned action) {
    if (action >= kActionCount) return 0;
    // Scheme 7 reads the modern row here, whereas scheme_binding answers 0 for it.
    return kDefaults[scheme == kSchemeClassic ? kSchemeClassic : kSchemeModern][action];
}

PadButtons scheme_binding(unsigned scheme, unsigned action) {
    if (scheme >= kSchemeCount || action >= kActionCount) return 0;
    return table()[scheme][action];
}

void set_scheme_binding(unsigned scheme, unsigned action, PadButtons mask) {
    if (scheme >= kSchemeCount || action >= kActionCount) return;
    table()[scheme][action] = mask;
}

}  // namespace zrv::input
