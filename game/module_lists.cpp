#include "game/module_lists.h"

#include "game/os_library/os_library_lists.h"

namespace zrv::game {

std::vector<FunctionList> all_module_lists() {
    return {
        os_thread_entries(),
        os_message_entries(),
        os_arith64_entries(),
        os_common_entries(),
        os_cartridge_entries(),
    };
}

}  // namespace zrv::game
