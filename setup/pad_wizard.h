#pragma once
// The pad-mapping wizard: asks a DirectInput pad for twelve buttons in turn, learns which raw button
// or trigger axis answered each, and stores the mapping for that pad model.
#include <array>
#include <string>

#include "setup/setup_state.h"

namespace zrv::setup {

struct WizardStep {
    const char* shown_name;
    const char* dot_label;
    const char* description;
    const char* mapping_name;  // the slot name in a mapping text
};
extern const WizardStep kWizardSteps[kWizardStepCount];

void start_wizard();
// One poll of the pad (timer 2 while the wizard page is shown).
void wizard_poll();
// The current step answered or skipped: on to the next, or finish after the last.
void wizard_advance();
// "Cancelar" or Escape: back to the controls page with nothing stored.
void cancel_wizard();
// The answered steps as a mapping text ("A:0,B:1,LT:ax2m"); empty when every step was skipped.
std::string wizard_mapping_text(const std::array<std::string, kWizardStepCount>& learned);

}  // namespace zrv::setup
