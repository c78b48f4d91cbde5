/*
 * Declares a registry through which functions are registered under a name and later fetched by it.
 * An unknown name gives null, or -1 for an event index.
 */
#pragma once
// Host functions offered to mod code by name.
#include <cstdint>
#include <string>

#include "common/cpu_context.h"

namespace recomp {

using recomp_ext_func_t = void(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index);

void register_base_export(const std::string& name, recomp_func_t* func);
void register_ext_base_export(const std::string& name, recomp_ext_func_t* func);
recomp_func_t* get_base_export(const std::string& name);
recomp_ext_func_t* get_ext_base_export(const std::string& name);
int64_t get_base_event_index(const std::string& name);
uint64_t num_base_events();

}  // namespace recomp
