#pragma once
// Every module's function list, named once. A new module adds its list function here and in
// module_lists.cpp.
#include <span>
#include <vector>

#include "game/code_table.h"

namespace zrv::game {

using FunctionList = std::span<const GameFunction>;

std::vector<FunctionList> all_module_lists();

}  // namespace zrv::game
