// Native mod libraries are Windows libraries: the native build loads none, so every one counts as
// not loaded.
#include "runtime/src/mods/mod_code_handle.h"

namespace recomp::mods {

DynamicLibrary::DynamicLibrary(const std::filesystem::path&) {}
DynamicLibrary::~DynamicLibrary() = default;
void* DynamicLibrary::symbol(const char*) const { return nullptr; }

}  // namespace recomp::mods
