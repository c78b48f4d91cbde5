#pragma once
// Scripted controller input, automatic presses and pokes: what a --script, --autopress and --poke
// give at a log-clock time t. The input callback applies them on every controller read.
#include <cstdint>
#include <string>

namespace zrv::shell {

// "time:buttons:duration[:period[:x[:y[:port]]]]" entries separated by ';'. Appends to
// script_entries and moves script_end_time past the last non-periodic entry.
void parse_script(const std::string& text);

// "time:address:value" pieces (hexadecimal address and value) separated by ';'; appends to
// poke_entries.
void parse_pokes(const std::string& text);

// N64 button bit of a script letter, 0 for any other character.
uint16_t script_button_bit(char letter);

struct ScriptedPad {
    uint16_t buttons = 0;
    float x = 0;  // clamped to -1..1
    float y = 0;
};
// What script_entries hold for the port at time t.
ScriptedPad scripted_state(int port, double t);

// --autopress on port 0: Start at the start of every 3-second cycle, A half-way through.
uint16_t autopress_buttons(double t);

// Stores every poke that is due at t and not yet done into game memory, once each, with its
// "[poke" line.
void apply_due_pokes(uint8_t* rdram, double t);

}  // namespace zrv::shell
