#pragma once
// The few operating-system services the runtime and shell need beyond standard C++.
// One Windows body (host_os_win32.cpp) and one POSIX body (host_os_posix.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace n64os::host {

// Address space: reserve without access, then commit read/write from its start.
void* reserve_address_space(uint64_t size);
bool commit_memory(void* base, uint64_t size);
void release_address_space(void* base, uint64_t size);

// Executable memory for generated code (read/write/execute).
void* alloc_executable(uint64_t size);
void free_executable(void* p, uint64_t size);
// Overwrites bytes of loaded code (the entry of a host function) while other code on the same pages
// may run: the pages stay executable during the write, get their old protection back and the
// instruction cache is flushed. False when the pages could not be made writable.
bool rewrite_code(void* address, const void* bytes, size_t size);

// Names and priorities of the calling thread.
void set_current_thread_name(const std::string& utf8_name);
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
bool set_current_thread_priority(ThreadPriority priority);
// The system's id of the calling thread.
uint32_t current_thread_id();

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

// Files by UTF-8 path (wide at the Windows calls). `mode` as for fopen.
std::FILE* open_file(const std::string& utf8_path, const char* mode);
// Flushes the stream and asks the system to put its data on the disk.
bool sync_file(std::FILE* f);
// Creates an empty file only when no file of that name exists yet.
enum class NewFile { Created, Exists, Failed };
NewFile create_new_file(const std::string& utf8_path);
// Standard output and standard error both go to the end of the file from now on, unbuffered.
bool redirect_standard_streams(const std::string& utf8_path);
// Shows a folder in the system's file browser; true when the shell took the request.
bool open_folder_in_shell(const std::string& utf8_path);

}  // namespace n64os::host
