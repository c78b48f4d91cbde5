// A native mod library for the Windows tests, built in several variants (see CMakeLists.txt): the
// translated code of an ".offline.zrm" mod, or an extra library that a manifest lists.
#include <cstdint>

#include "common/cpu_context.h"

#define ZRV_EXPORT __declspec(dllexport)

extern "C" {

#ifdef ZRV_TEST_MOD_OFFLINE
// The mod's only function, unnamed in its symbol file.
ZRV_EXPORT void mod_func_0(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 = 77; }
ZRV_EXPORT void* imported_funcs[4];
ZRV_EXPORT void* reference_symbol_funcs[4];
ZRV_EXPORT uint32_t base_event_index = 0xDEAD;
ZRV_EXPORT void* recomp_trigger_event;
ZRV_EXPORT void* get_function;
ZRV_EXPORT void* cop0_status_write;
ZRV_EXPORT void* cop0_status_read;
ZRV_EXPORT void* switch_error;
ZRV_EXPORT void* do_break;
ZRV_EXPORT const int32_t* reference_section_addresses;
#ifndef ZRV_TEST_MOD_NO_SECTION_ADDRESSES
ZRV_EXPORT uint32_t section_addresses[4];
#endif
#endif

#ifdef ZRV_TEST_MOD_API_VERSION
ZRV_EXPORT int32_t recomp_api_version = ZRV_TEST_MOD_API_VERSION;
#endif

#ifdef ZRV_TEST_MOD_SHARED_EXPORT
ZRV_EXPORT void shared_name(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 = 5; }
#endif

}  // extern "C"
