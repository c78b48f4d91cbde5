#include "game/module_lists.h"
#include "game/race/body_axes.h"
#include "game/race/relocation.h"

namespace zrv::game {

namespace {

const GameFunction kRaceFunctions[] = {
    {0x80019D10u, vec3_rotate_by_mtx},
    {0x80019D98u, vec3_unrotate_by_mtx},
    {0x8002FCF0u, reloc_ptr_nonnull},
    {0x8002FD08u, reloc_ptr},
};

}  // namespace

FunctionList race_functions() { return kRaceFunctions; }

}  // namespace zrv::game
