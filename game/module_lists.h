#pragma once
// Every module's function list, named once. A new module adds its list function here (or in its
// group's header, as game/os_library/os_library_lists.h does for the runtime's replacements of
// console-library routines) and names it once in all_module_lists() in module_lists.cpp.
#include <span>
#include <vector>

#include "game/code_table.h"

namespace zrv::game {

using FunctionList = std::span<const GameFunction>;

std::vector<FunctionList> all_module_lists();

}  // namespace zrv::game
