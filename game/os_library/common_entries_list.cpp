#include "game/os_library/os_library_lists.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

FunctionList os_common_entries() {
    static const GameFunction list[] = {
        {0x8006f1e0, n64os::empty_function, kReplacement},
        {0x8006fcb0, n64os::empty_function, kReplacement},
        {0x8006fe70, n64os::empty_function, kReplacement},
        {0x800701d0, n64os::empty_function, kReplacement},
        {0x80070440, n64os::no_op_recomp, kReplacement},
        {0x80071620, n64os::empty_function, kReplacement},
        {0x8007175c, n64os::empty_function, kReplacement},
        {0x80071e10, n64os::return_one_recomp, kReplacement},
        {0x800720b0, n64os::return_one_recomp, kReplacement},
        {0x800723a0, n64os::return_one_recomp, kReplacement},
        {0x80072560, n64os::return_one_recomp, kReplacement},
        {0x80072800, n64os::return_one_recomp, kReplacement},
        {0x800730ac, n64os::return_one_recomp, kReplacement},
        {0x80074150, n64os::empty_function, kReplacement},
        {0x800741d0, n64os::empty_function, kReplacement},
        {0x800742d0, n64os::return_one_recomp, kReplacement},
        {0x80074e90, n64os::return_zero_recomp, kReplacement},
        {0x80074eb0, n64os::empty_function, kReplacement},
        {0x80074ed0, n64os::empty_function, kReplacement},
        {0x80076ff0, n64os::return_zero_recomp, kReplacement},
        {0x80077820, n64os::osVirtualToPhysical_recomp, kReplacement},
        {0x800778a0, n64os::empty_function, kReplacement},
        {0x8007b150, n64os::empty_function, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
