/*
 * Carries out PI transfers between game memory and the cartridge side. do_dma cuts the count to
 * what fits in game memory, picks the cartridge image or the save memory from the physical
 * address, copies, and then queues the completion message. osPiStartDma_recomp unpacks the game's
 * arguments and always aims at the image, so save transfers come in through direct calls to
 * do_dma.
 */
#include "runtime/src/pi.h"

#include <cstdio>
#include <stdexcept>

#include "common/game_memory.h"
#include "n64os/src/error_report.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/os_call.h"
#include "runtime/src/capped_warning.h"
#include "runtime/src/rom.h"
#include "runtime/src/save.h"

namespace recomp {

namespace {

CappedWarning warn_outside_memory;

[[noreturn]] void save_type_mismatch(int line) {
    n64os::message_box("Attempted to use SRAM saving with other save type");
    n64os::quick_exit("runtime/src/pi", line, "do_dma");
}

// The part of a transfer that stays inside usable game memory; a count from the game that runs past
// it would otherwise reach unmapped host memory.
uint32_t bounded_to_memory(uint64_t ram_addr, uint32_t count) {
    const uint64_t offset = mem_offset(ram_addr);
    // An address at or past kGameMemoryCommit has nothing available. With 0x100 bytes left, a
    // request for 0x180 is cut to 0x100.
    const uint64_t avail = offset < kGameMemoryCommit ? kGameMemoryCommit - offset : 0;
    if (count <= avail) return count;
    warn_outside_memory("[pi] DMA fora da memória do jogo: 0x%08X + %u\n", static_cast<uint32_t>(ram_addr), count);
    return static_cast<uint32_t>(avail);
}

}  // namespace

void do_dma(uint8_t* rdram, uint32_t mq, uint64_t ram_addr, uint32_t phys_addr, uint32_t count, uint32_t direction) {
    // Cut before the branches so that save and image transfers share the bound. A count cut to 0
    // still goes on to the completion message.
    count = bounded_to_memory(ram_addr, count);
    if (direction != 0) {
        if (phys_addr >= kPiCartPhysBase) throw std::runtime_error("ROM DMA write unimplemented");
        // Addresses below the save base belong to neither region: the transfer is dropped and no
        // completion message is posted.
        if (phys_addr < kPiSavePhysBase) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", phys_addr);
            return;
        }
        if (!save_region_usable(get_save_type())) save_type_mismatch(299);
        save_write(rdram, static_cast<uint32_t>(ram_addr), phys_addr - kPiSavePhysBase, count);
    } else {
        if (phys_addr < kPiSavePhysBase) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", phys_addr);
            return;
        }
        if (phys_addr < kPiCartPhysBase) {
            if (!save_region_usable(get_save_type())) save_type_mismatch(282);
            save_read(rdram, static_cast<uint32_t>(ram_addr), phys_addr - kPiSavePhysBase, count);
        } else {
            do_rom_read(rdram, ram_addr, phys_addr, count);
        }
    }
    // The transfer is complete before the game hears of it; there is no simulated transfer time.
    n64os::enqueue_external_message(mq, 0, false, n64os::MessageSource::PI);
}

void osPiStartDma_recomp(uint8_t* rdram, CpuContext* ctx) {
    // Arguments 0 and 1, the message block and the priority, are not read, as the transfer is done
    // within this call.
    const uint32_t direction = n64os::arg_word(rdram, ctx, 2);
    // Reduced below to a physical image address: 0xB0001000 loses its top four bits and gains the
    // cartridge base, giving 0x10001000, and a bare offset of 0x1000 gives the same.
    const uint32_t device_addr = n64os::arg_word(rdram, ctx, 3);
    const uint32_t ram_addr = n64os::arg_word(rdram, ctx, 4);
    const uint32_t count = n64os::arg_word(rdram, ctx, 5);
    const uint32_t mq = n64os::arg_word(rdram, ctx, 6);
    // Every transfer the game starts this way is a cartridge-image transfer.
    do_dma(rdram, mq, sign_extend(ram_addr), (device_addr & 0x0FFFFFFFu) | kPiCartPhysBase, count, direction);
    n64os::return_s32(ctx, 0);
}

void osEPiRawStartDma_recomp(uint8_t*, CpuContext*) {
    n64os::message_box(
        "Stub `osEPiRawStartDma_recomp` function called!\n"
        "Most likely the console-library function that calls it was not identified in this build.\n"
        "Please report this, with what you were doing in the game.\n"
        "The application will now close.");
    n64os::quick_exit("runtime/src/pi", 398, "osEPiRawStartDma_recomp");
}

}  // namespace recomp
