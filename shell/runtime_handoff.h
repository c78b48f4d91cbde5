#pragma once
// The hand-over of the first thread to the runtime, with the shell's callback set.

namespace zrv::shell {

// Fills the runtime's start record with the shell's callbacks and starts the runtime on this thread. It
// does not return while the game runs; a return means that the runtime could not start.
void hand_over_to_runtime();

}  // namespace zrv::shell
