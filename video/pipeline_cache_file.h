#pragma once
// The kit's pipeline cache kept in a file per GPU model under the local application data folder,
// so that a later run starts with the pipelines the driver already compiled.
#include <cstdint>
#include <filesystem>
#include <string>

#include "video/rdp_kit.h"

namespace zrv::video {

// <local_app_data>\Zarvane\cache\pipeline_cache_<vendor>_<device>.bin; empty without a folder.
std::filesystem::path pipeline_cache_path_for(const std::string& utf8_local_app_data, uint32_t vendor_id,
                                              uint32_t device_id);
// The file of the GPU the back end chose (set_pipeline_cache_gpu); empty before that or without LOCALAPPDATA.
std::filesystem::path pipeline_cache_path();
void set_pipeline_cache_gpu(uint32_t vendor_id, uint32_t device_id);
void clear_pipeline_cache_gpu();

// Hands the file's bytes to the kit, or starts an empty cache when there is no file.
void load_pipeline_cache(RdpKit& kit);
// Writes the kit's cache to a ".tmp" beside the file and replaces the file with it. Saves from
// different threads are serialised. True when the file was replaced.
bool save_pipeline_cache();

}  // namespace zrv::video
