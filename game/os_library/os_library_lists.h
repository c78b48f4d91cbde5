#pragma once
// The runtime's replacements of console-library routines, as code-section entries at the game
// addresses of the routines they replace (MIPS size 0). One list per back-end group, one file each in
// this folder; a group that builds its back end adds its file here, declares its list below and names
// it once in all_module_lists() (game/module_lists.cpp).
#include "game/module_lists.h"

namespace zrv::game {

FunctionList os_thread_entries();     // threads
FunctionList os_message_entries();    // message queues
FunctionList os_arith64_entries();    // the compiler's 64-bit arithmetic
FunctionList os_common_entries();     // shared empty and constant routines, address translation
FunctionList os_cartridge_entries();  // cartridge handle and PI DMA
FunctionList os_event_entries();      // events, VI, task start, timers and console time
FunctionList os_peripheral_entries(); // controllers, rumble and audio
FunctionList os_shell_override_entries();  // routines the host shell serves itself

}  // namespace zrv::game
