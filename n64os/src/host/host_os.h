#pragma once
// The few operating-system services the runtime and shell need beyond standard C++.
// One Windows body (host_os_win32.cpp) and one POSIX body (host_os_posix.cpp).
#include <cstdint>
#include <string>

namespace n64os::host {

// Address space: reserve without access, then commit read/write from its start.
void* reserve_address_space(uint64_t size);
bool commit_memory(void* base, uint64_t size);
void release_address_space(void* base, uint64_t size);

// Executable memory for generated code (read/write/execute).
void* alloc_executable(uint64_t size);
void free_executable(void* p, uint64_t size);

// Names and priorities of the calling thread.
void set_current_thread_name(const std::string& utf8_name);
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
bool set_current_thread_priority(ThreadPriority priority);

// A modal message box on Windows; nothing elsewhere (callers print the text themselves).
void show_message_box(const std::string& utf8_title, const std::string& utf8_text);

// Ends the process at once with the status, without running static destructors.
[[noreturn]] void exit_now(int status);

// The running program's own path, UTF-8.
std::string executable_path();

// Environment variable as UTF-8; empty when unset.
std::string get_env(const char* name);
bool has_env(const char* name);
void set_env(const char* name, const std::string& utf8_value);
void unset_env(const char* name);

}  // namespace n64os::host
