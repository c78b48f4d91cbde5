#include "kit/mips/mips.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

// The recompiler's tables and rules expect beq, bne, or, nor and bgezal under their own names even
// with r0 operands; b and negu stay as the decoder reports them.
void configure_mips_decoder() {
    zrv::mips::PseudoForms forms;
    forms.beqz = false;
    forms.bnez = false;
    forms.move = false;
    forms.not_ = false;
    forms.bal = false;
    zrv::mips::set_pseudo_forms(forms);
}

}  // namespace recomp::mods
