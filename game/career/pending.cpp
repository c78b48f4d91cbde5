// Stand-ins for career functions that are not built yet; each goes when its real body is built.
#include "game/module_lists.h"

namespace zrv::game {

// None of them is reached by its game address today.
FunctionList career_pending_functions() { return {}; }

}  // namespace zrv::game
