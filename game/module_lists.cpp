#include "game/module_lists.h"

namespace zrv::game {

std::vector<FunctionList> all_module_lists() {
    return {
    };
}

}  // namespace zrv::game
