#pragma once
// The cartridge save image: a buffer sized by the game's save media, loaded from the saves folder,
// changed by PI writes and written back by the saving thread through the files-with-backup routines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace recomp {

// Save media kinds (GameEntry::save_type).
enum SaveType : uint32_t {
    kSaveNone = 0,
    kSaveEeprom4k = 1,
    kSaveEeprom16k = 2,
    kSaveSram = 3,
    kSaveFlashram = 4,
    kSaveAllowAll = 5,
};

uint32_t save_image_size(uint32_t save_type);
// Only SRAM (and "any") games reach their save memory through the PI's save region.
bool save_region_usable(uint32_t save_type);

void set_save_type(uint32_t save_type);
uint32_t get_save_type();

// Selects the game's save file, loads it and starts the saving thread. Once per process.
void start_saving(uint8_t* rdram);

// Save-region transfers of PI DMA. Bytes beyond the save image read as zero and are not written.
void save_write(uint8_t* rdram, uint32_t ram_addr, uint32_t offset, uint32_t count);
void save_read(uint8_t* rdram, uint32_t ram_addr, uint32_t offset, uint32_t count);

// Switches to saves/<subfolder>/<name>.bin (no subfolder when empty) after the pending changes of the
// current file are written. Each of the two must be one plain path component; anything else is
// refused with an error and changes nothing (returns false).
bool change_save_file(const std::string& subfolder, const std::string& name);
std::filesystem::path get_save_file_path();

// True for one plain file or folder name: no separators, no ".." or ".", no drive or stream colon,
// no characters that Windows refuses in names, not a reserved device name (CON, NUL, COM1 ...).
bool is_plain_path_component(std::string_view name);

// Number of times the save file was written (for statistics and tests).
uint64_t save_file_writes();
// How many times the saving thread has woken: once per pass over the requests made until then, and
// once for the run's end (after which it writes what is pending and ends).
uint64_t saving_thread_wakeups();
// Wakes the saving thread to see that the run has ended; game_exited is set before.
void wake_saving_thread_for_run_end();

// Tests: a function the saving thread calls right after it takes a request to change files, before it
// writes what is still pending to the old file. Null for none.
void set_save_swap_hook(void (*hook)());

}  // namespace recomp
