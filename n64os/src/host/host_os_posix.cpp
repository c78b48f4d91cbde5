/*
 * Maps the host services onto POSIX and Linux calls: memory goes through mmap and mprotect, files
 * through stdio and descriptors, the environment through the C library. Nothing is kept here
 * between calls. Failures come back as null, false, an empty string or NewFile::Failed. A reserved
 * range is unusable until commit_memory opens it from its start, and it is given back with the
 * size it was reserved with.
 */
#include "n64os/src/host/host_os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace n64os::host {

void* reserve_address_space(uint64_t size) {
    // PROT_NONE makes an access before commit_memory fault, and MAP_NORESERVE asks the kernel to
    // set no swap aside for the range. MAP_FAILED is not null, so it is translated for callers
    // that test for null.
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

bool rewrite_code(void* address, const void* bytes, size_t size) {
    // POSIX cannot report a mapping's protection; code pages are read and execute, so that is what
    // they get back.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned start. With 4096-byte pages, address 0x12345 and size 16 give
    // first 0x12000 and length 0x355; the kernel rounds the length up to whole pages, so bytes
    // that straddle a boundary are covered too.
    const uintptr_t first = uintptr_t(address) & ~(page - 1);
    const size_t length = size_t(uintptr_t(address) + size - first);
    if (mprotect(reinterpret_cast<void*>(first), length, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
    std::memcpy(address, bytes, size);
    mprotect(reinterpret_cast<void*>(first), length, PROT_READ | PROT_EXEC);
    __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return true;
}

void set_current_thread_name(const std::string& utf8_name) {
    // Linux keeps at most 15 characters.
    pthread_setname_np(pthread_self(), utf8_name.substr(0, 15).c_str());
}

bool set_current_thread_priority(ThreadPriority) {
    // Native builds serve tests only; priorities stay as the system gives them.
    return true;
}

uint32_t current_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void show_message_box(const std::string&, const std::string&) {}

void exit_now(int status) {
    // _Exit runs no exit handlers and need not flush streams, so buffered output would be lost
    // without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero; the length comes from n alone.
    return std::string(buf, static_cast<size_t>(n));
}

std::string get_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool has_env(const char* name) { return std::getenv(name) != nullptr; }

void set_env(const char* name, const std::string& utf8_value) { setenv(name, utf8_value.c_str(), 1); }

void unset_env(const char* name) { unsetenv(name); }

std::FILE* open_file(const std::string& utf8_path, const char* mode) { return std::fopen(utf8_path.c_str(), mode); }

// The order matters: fflush hands the stream's buffer to the kernel, and only then can fsync write
// it out.
bool sync_file(std::FILE* f) { return std::fflush(f) == 0 && fsync(fileno(f)) == 0; }

NewFile create_new_file(const std::string& utf8_path) {
    // O_EXCL joins the existence test and the creation in one step, so of two callers racing for a
    // name only one gets Created.
    int fd = open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    close(fd);
    return NewFile::Created;
}

bool redirect_standard_streams(const std::string& utf8_path) {
    if (!std::freopen(utf8_path.c_str(), "a", stdout)) return false;
    dup2(fileno(stdout), fileno(stderr));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}

bool open_folder_in_shell(const std::string&) {
    // Native builds serve tests only; there is no file browser to hand the folder to.
    return false;
}

}  // namespace n64os::host
