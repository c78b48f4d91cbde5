/*
 * Leads the user through kWizardSteps and turns the raw buttons or trigger axes that answer into a
 * mapping for the connected pad. Progress lives in the shared SetupState: start_wizard resets it
 * and starts the timer, and wizard_poll reads the pad and stores an answer in learned. A step
 * first waits for the pad to be let go and is then armed for one answer. wizard_advance moves on,
 * and after the last step finish_wizard hands the mapping to the input code and the configuration.
 * cancel_wizard leaves without doing either.
 */
#include "setup/pad_wizard.h"

#include <cstdlib>
#include <cstring>

#include "input/pads/dinput_devices.h"
#include "input/pads/gamepad_mapping.h"
#include "setup/binding_editor.h"
#include "setup/setup_host.h"

namespace zrv::setup {

// The position in this table is the step number, also used to index learned. LT and RT must stay
// at kLeftTriggerStep and kRightTriggerStep, or the axis test in wizard_poll applies to the wrong
// steps.
const WizardStep kWizardSteps[kWizardStepCount] = {
    {"A", "A", "Botão de BAIXO do lado direito (✕ no PlayStation)", "A"},
    {"B", "B", "Botão da DIREITA (○ no PlayStation)", "B"},
    {"X", "X", "Botão da ESQUERDA (□ no PlayStation)", "X"},
    {"Y", "Y", "Botão de CIMA (△ no PlayStation)", "Y"},
    {"LB", "LB", "Gatilho de cima, lado esquerdo (L1 / LB)", "LB"},
    {"RB", "RB", "Gatilho de cima, lado direito (R1 / RB)", "RB"},
    {"LT", "LT", "Gatilho de baixo, lado esquerdo (L2 / LT)", "LT"},
    {"RT", "RT", "Gatilho de baixo, lado direito (R2 / RT)", "RT"},
    {"VOLTAR (BACK)", "BK", "Select / Share / Voltar (pequeno, à esquerda)", "BACK"},
    {"START", "ST", "Start / Options / Menu (pequeno, à direita)", "START"},
    {"L3", "L3", "CLIQUE no analógico esquerdo (apertar para baixo)", "L3"},
    {"R3", "R3", "CLIQUE no analógico direito (apertar para baixo)", "R3"},
};

namespace {

// Zero-based positions of LT and RT in kWizardSteps, the two steps that accept an axis as well as
// a button.
constexpr int kLeftTriggerStep = 6;
constexpr int kRightTriggerStep = 7;
constexpr int32_t kAxisPulled = 16000;  // a trigger axis counts as pulled this far from rest
constexpr int32_t kAxisStill = 6000;    // and as resting while this close to its baseline
constexpr unsigned kFirstTriggerAxis = 2;  // X and Y are the left stick, never a trigger

// The axis entry of a pulled trigger: how it rests decides the letter.
std::string axis_entry(unsigned axis, int32_t baseline, int32_t value) {
    char letter;
    // Axis 2 resting at -32768 gives "ax2m" and one resting at 32767 gives "ax2M". An axis resting
    // near the middle is told by direction instead: from 0 to 20000 gives "ax2p", from 0 to -20000
    // gives "ax2n".
    if (baseline < -kAxisPulled)
        letter = 'm';
    else if (baseline > kAxisPulled)
        letter = 'M';
    else
        letter = value > baseline ? 'p' : 'n';
    return "ax" + std::to_string(axis) + letter;
}

// Records the ids under which finish_wizard will file the mapping. An empty stored name counts as
// no device noted yet, which is why start_wizard clears it to have the name read afresh.
void note_device(const input::RawPadState& raw) {
    SetupState& st = setup_state();
    if (raw.vendor_id == st.device_vendor_id && raw.product_id == st.device_product_id && st.device_name[0] != '\0')
        return;
    st.device_vendor_id = raw.vendor_id;
    st.device_product_id = raw.product_id;
    // The length is capped one short of the destination, which leaves room for the terminator
    // written below.
    const size_t length = strnlen(raw.name, sizeof st.device_name - 1);
    std::memcpy(st.device_name, raw.name, length);
    st.device_name[length] = '\0';
    setup_host().repaint();
}

// With several buttons down the lowest index wins; -1 means none, since 0 is a valid button.
int lowest_button_down(const input::RawPadState& raw) {
    for (int b = 0; b < static_cast<int>(sizeof raw.buttons); b++)
        if (raw.buttons[b]) return b;
    return -1;
}

void finish_wizard() {
    SetupState& st = setup_state();
    // The timer stops before the page changes, so polling ends with the wizard.
    setup_host().stop_timer(kWizardTimer);
    st.page = kPageControls;
    const std::string text = wizard_mapping_text(st.learned);
    // Nothing answered: keep the pad's present mapping rather than replace it with an empty one.
    if (!text.empty()) {
        input::learn_gamepad_mapping(st.device_vendor_id, st.device_product_id, text);
        // Appended rather than "\"" + mapping: GCC 12 warns (-Wrestrict) about the inlined insertion in front.
        std::string value(1, '"');
        // The saved value is asked of the input code after it has been given the answers, not
        // copied from text, so learn_gamepad_mapping has to come first.
        value += input::gamepad_mapping_for(st.device_vendor_id, st.device_product_id);
        value += '"';
        setup_host().update_config(st.data_folder, "gamepad",
                                   input::gamepad_mapping_key(st.device_vendor_id, st.device_product_id), value);
        st.mapping_saved = 1;
    }
    setup_host().repaint();
}

}  // namespace

// Skipped steps are left out entirely: answers "0" for A, none for B and "3" for X give "A:0,X:3".
// The comma depends on text already holding something, so skipping the first step leaves no
// leading comma.
std::string wizard_mapping_text(const std::array<std::string, kWizardStepCount>& learned) {
    std::string text;
    for (int step = 0; step < kWizardStepCount; step++) {
        if (learned[static_cast<size_t>(step)].empty()) continue;
        if (!text.empty()) text += ',';
        text += kWizardSteps[step].mapping_name;
        text += ':';
        text += learned[static_cast<size_t>(step)];
    }
    return text;
}

void start_wizard() {
    SetupState& st = setup_state();
    end_capture();
    st.wizard_step = 0;
    for (std::string& entry : st.learned) entry.clear();
    // Starting in the waiting state keeps a button already held from answering the first step.
    st.wizard_waiting_release = 1;
    st.mapping_saved = 0;
    st.device_name[0] = '\0';
    st.axis_baseline.fill(0);
    st.page = kPageWizard;
    setup_host().start_timer(kWizardTimer, kPollIntervalMs);
    // Polling once right away settles the pad's presence and name before the repaint, without
    // waiting for the first timer tick.
    wizard_poll();
    setup_host().repaint();
}

// Called with the answer already stored, or from the skip command with the entry still empty.
// Waiting for release again keeps one long press from answering two steps.
void wizard_advance() {
    SetupState& st = setup_state();
    st.wizard_step++;
    st.wizard_waiting_release = 1;
    if (st.wizard_step <= kWizardStepCount - 1) {
        setup_host().repaint();
        return;
    }
    finish_wizard();
}

void cancel_wizard() {
    setup_host().stop_timer(kWizardTimer);
    setup_state().page = kPageControls;
    setup_host().repaint();
}

void wizard_poll() {
    SetupState& st = setup_state();
    input::RawPadState raw{};
    const bool present = input::dinput_read_raw(&raw);
    if ((present ? 1 : 0) != st.wizard_device_present) {
        st.wizard_device_present = present ? 1 : 0;
        setup_host().repaint();
    }
    if (!present) return;
    note_device(raw);
    // Past the last step learned has no entry to write to.
    if (st.wizard_step >= kWizardStepCount) return;

    const int button = lowest_button_down(raw);
    if (button >= 0) {
        // A button still held from the previous step blocks arming, whatever the axes do.
        if (st.wizard_waiting_release) return;
        st.learned[static_cast<size_t>(st.wizard_step)] = std::to_string(button);
        wizard_advance();
        return;
    }
    if (!st.wizard_waiting_release) {
        if (st.wizard_step != kLeftTriggerStep && st.wizard_step != kRightTriggerStep) return;
        for (unsigned axis = kFirstTriggerAxis; axis < kWizardAxisCount; axis++) {
            const int32_t baseline = st.axis_baseline[axis];
            // Widened to 64 bits so that the subtraction cannot overflow 32. A trigger resting at
            // -32768 has to rise above -16768 to count as pulled.
            if (std::abs(static_cast<int64_t>(raw.axes[axis]) - baseline) <= kAxisPulled) continue;
            st.learned[static_cast<size_t>(st.wizard_step)] = axis_entry(axis, baseline, raw.axes[axis]);
            wizard_advance();
            return;
        }
        return;
    }
    // Waiting for the pad to be let go: the next step is armed once the hat is centred and every axis
    // has settled; an axis still moving becomes the new resting point.
    if (!input::pov_centred(raw.pov)) return;
    bool moved = false;
    for (unsigned axis = 0; axis < kWizardAxisCount; axis++)
        if (std::abs(static_cast<int64_t>(raw.axes[axis]) - st.axis_baseline[axis]) > kAxisStill) moved = true;
    // One moving axis renews the baseline of the whole set, and arming waits for a later poll.
    // From the zeroed baseline, a trigger resting at -32768 is off by 32768 on the first poll;
    // that reading becomes its baseline, and an unchanged second poll arms the step.
    if (moved) {
        for (unsigned axis = 0; axis < kWizardAxisCount; axis++) st.axis_baseline[axis] = raw.axes[axis];
        return;
    }
    st.wizard_waiting_release = 0;
    setup_host().repaint();
}

}  // namespace zrv::setup
