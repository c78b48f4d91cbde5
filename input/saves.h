#pragma once
// The pak image files' home: the per-user saves folder, the one-time move of a pak file from the
// data folder into it, and the dated backups taken at each start of play.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

namespace zrv::input {

// "<LOCALAPPDATA>/Zarvane/saves", created and tested for writing; empty when it cannot be used.
std::filesystem::path saves_folder();
// Copies the old pak file to the new place when the new one does not exist yet; never deletes the
// old one. True when it copied.
bool migrate_old_save(const std::filesystem::path& old_file, const std::filesystem::path& new_file);
// Copies the pak file into "backups" beside it under "<stem>-YYYYMMDD-HHMMSS.mpk" when it differs
// from the newest dated backup, then keeps only the `keep` newest dated backups.
void backup_saves(const std::filesystem::path& pak_file, int32_t keep);
// The local time of `t` for a backup's name; UTC, or else 1970-01-01, when the C library cannot
// convert it.
std::tm backup_time_of(std::time_t t);
// The same with the local time given (tests pass their own clock).
void backup_saves_at(const std::filesystem::path& pak_file, int32_t keep, const std::tm& local_time);
// The whole file; empty when it cannot be opened.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file);

// "zrv_pak0_enhanced.mpk" in the enhanced mode, "zrv_pak0.mpk" in the legacy mode: records and
// recorded races of one mode never meet the other.
const char* pak_file_name(bool enhanced);
// Start of play without "--pak"/"--no-pak": picks the pak file (the data folder when "--config"
// named it, else the saves folder, else the data folder), migrates an old file, takes a backup,
// prints the "[saves] Controller Pak" line and returns the path to load.
std::filesystem::path prepare_pak_file(const std::filesystem::path& data_folder, bool data_folder_given,
                                       bool enhanced);

}  // namespace zrv::input
