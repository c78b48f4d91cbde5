/*
 * Places the runtime's 64-bit remainder, division, multiplication and integer-to-float routines at
 * the game addresses of the compiler helpers they replace.
 */
#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

FunctionList os_arith64_entries() {
    // Static, because the returned span points into it after the call ends.
    static const GameFunction list[] = {
        {0x8007196c, n64os::__ull_rem_recomp, kReplacement},
        {0x800719a8, n64os::__ull_div_recomp, kReplacement},
        {0x80071a4c, n64os::__ll_div_recomp, kReplacement},
        {0x80071aa8, n64os::__ll_mul_recomp, kReplacement},
        {0x80071da4, n64os::__ull_to_d_recomp, kReplacement},
        {0x80071dd8, n64os::__ull_to_f_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
