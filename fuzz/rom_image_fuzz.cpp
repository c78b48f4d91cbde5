// The cartridge image the player picks: any file, in any of the byte orders or none.
#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"

namespace zrv::fuzz {

int rom_image_input(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        recomp::set_config_path(n64os::host::u8path(fuzz_folder()));
        recomp::GameEntry e;
        e.display_name = "Zarvane";
        e.game_id = "zrvfuzz";
        e.internal_name = "ZRV SYNTHETIC";
        e.rom_hash = 0x0123456789ABCDEFull;
        recomp::register_game(e);
        return true;
    }();
    (void)registered;
    const std::string file = fuzz_folder() + "/picked.z64";
    write_whole_file(file, data, size);
    const recomp::RomResult result = recomp::select_rom(n64os::host::u8path(file), "zrvfuzz");
    require(result != recomp::RomResult::Accepted && result != recomp::RomResult::GameNotRegistered,
            "an image of another digest was accepted");

    // The same bytes as the running image: PI reads anywhere in the cartridge space stay in bounds.
    std::vector<uint8_t> bytes(data, data + size);
    recomp::normalize_rom_byte_order(bytes);
    recomp::set_rom_contents(std::move(bytes));
    uint8_t* rdram = fuzz_game_memory();
    const uint32_t at = size >= 8 ? (data[4] << 24 | data[5] << 16 | data[6] << 8 | data[7]) : 0;
    recomp::do_rom_read(rdram, 0x80100000u, recomp::kCartPhysBase + (at & 0x03FFFFFF), 0x1000);
    recomp::do_rom_pio(rdram, 0x80100000u, recomp::kCartPhysBase + (at & 0x0FFFFFFF));
    recomp::set_rom_contents({});
    return 0;
}

}  // namespace zrv::fuzz
