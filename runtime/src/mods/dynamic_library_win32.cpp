// Native mod libraries on Windows.
#include <windows.h>

#include "runtime/src/mods/mod_code_handle.h"

namespace recomp::mods {

DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) {
    // The library's own folder is searched for the libraries it depends on.
    module_ = LoadLibraryExW(path.wstring().c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module_) return;
    const auto* version = static_cast<const int32_t*>(symbol("recomp_api_version"));
    api_version_ = version ? *version : -1;
}

DynamicLibrary::~DynamicLibrary() {
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!module_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace recomp::mods
