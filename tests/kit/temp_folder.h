/*
 * The constructor makes a uniquely named directory under the system's temporary folder, and the
 * destructor deletes it with its contents.
 */
#pragma once
// A fresh, empty folder for one test, removed afterwards.
#include <atomic>
#include <filesystem>
#include <random>
#include <string>

namespace zrv::test {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("zrv_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal, such as a file still open on Windows,
        // without throwing from the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zrv::test
