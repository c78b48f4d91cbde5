#pragma once
// The callback set the shell hands to the runtime start: how the runtime asks its host for microcode,
// a renderer, audio, input, a window, retrace notices, error reports and thread names.
#include <atomic>
#include <cstdint>

#include "runtime/src/recomp.h"
#include "runtime/src/rsp.h"
#include "video/null_renderer.h"

namespace zrv::shell {

// Fills the callback groups of the runtime start record and its keep-when-full flags: a full game
// queue keeps timer, SP, SI and DP messages for later and drops AI, VI and PI messages.
void fill_runtime_callbacks(recomp::RuntimeStartInfo& info);

// The renderer the Gfx Thread created, null before.
extern std::atomic<zrv::video::NullRenderer*> null_renderer;

// The microcode that runs a task: the translated microcode for graphics tasks (type 1 in the low 12
// bits) while it is on; otherwise none, with an "[rsp]" line.
recomp::RspUcodeFunc* get_rsp_microcode(const recomp::OSTask* task);
void error_message_callback(const char* text);

}  // namespace zrv::shell
