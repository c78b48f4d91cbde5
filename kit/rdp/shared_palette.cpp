// A TMEM's palette decoded once for all the threads drawing from it. The first thread to need it
// claims the slot and decodes it; a thread that finds it claimed but not yet decoded decodes its own
// copy rather than wait. A slot is decoded anew only for another version of its palette, and while a
// batch is drawn every state reading that slot sees the same version, so no thread overwrites a
// palette another is reading.
#include "kit/rdp/pipeline.h"

namespace rdp {

const PaletteColors& shared_palette(const RenderState& st, PaletteColors& own) {
    SharedPalette* const shared = st.shared_palette;
    if (shared && shared->version) {
        const uint64_t version = shared->version;
        const uint64_t wanted = version << 2 | (st.modes.tlut_type_ia ? 2u : 0u);
        uint64_t key = shared->key.load(std::memory_order_acquire);
        if (key == (wanted | 1)) return shared->colors;
        if (key >> 2 != version && shared->key.compare_exchange_strong(key, wanted, std::memory_order_acq_rel)) {
            decode_palette(st, shared->colors);
            shared->key.store(wanted | 1, std::memory_order_release);
            return shared->colors;
        }
    }
    decode_palette(st, own);
    return own;
}

}  // namespace rdp
