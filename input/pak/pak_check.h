#pragma once
// The consistency check that pak initialisation runs: clears directory entries whose page chains are
// broken, looping or shared, and rebuilds every page table from the chains that survive.
#include "input/pak/pak_id.h"

namespace zrv::pak {

// Updates the context's kPakRepaired bit. Caller holds pak_mutex.
PakResult pak_check_fs(PakFsContext& ctx);

}  // namespace zrv::pak
