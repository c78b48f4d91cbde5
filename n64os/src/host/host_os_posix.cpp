#include "n64os/src/host/host_os.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace n64os::host {

void* reserve_address_space(uint64_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commit_memory(void* base, uint64_t size) { return mprotect(base, size, PROT_READ | PROT_WRITE) == 0; }

void release_address_space(void* base, uint64_t size) { munmap(base, size); }

void* alloc_executable(uint64_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void free_executable(void* p, uint64_t size) { munmap(p, size); }

void set_current_thread_name(const std::string& utf8_name) {
    // Linux keeps at most 15 characters.
    pthread_setname_np(pthread_self(), utf8_name.substr(0, 15).c_str());
}

bool set_current_thread_priority(ThreadPriority) {
    // Native builds serve tests only; priorities stay as the system gives them.
    return true;
}

void show_message_box(const std::string&, const std::string&) {}

void exit_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string get_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool has_env(const char* name) { return std::getenv(name) != nullptr; }

void set_env(const char* name, const std::string& utf8_value) { setenv(name, utf8_value.c_str(), 1); }

void unset_env(const char* name) { unsetenv(name); }

}  // namespace n64os::host
