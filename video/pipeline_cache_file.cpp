/*
 * Keeps the kit's pipeline cache on disk between runs. The back end first names its GPU, and the
 * two ids with LOCALAPPDATA give the file's path; loading and saving both start from that path and
 * do nothing while it is empty. Loading passes the file's bytes to the kit. Saving fetches them
 * from the kit, writes them to a ".tmp" and swaps it in, so a failed write leaves the earlier file
 * in place.
 */
#include "video/pipeline_cache_file.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

#include "n64os/src/host/file_replace.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::video {

namespace {

std::atomic<bool> have_gpu{false};
std::atomic<uint32_t> gpu_vendor{0};
std::atomic<uint32_t> gpu_device{0};
// The 6,000-frame save of the RDP thread and the end-of-run save may meet on the same ".tmp".
std::mutex save_mutex;

}  // namespace

std::filesystem::path pipeline_cache_path_for(const std::string& utf8_local_app_data, uint32_t vendor_id,
                                              uint32_t device_id) {
    if (utf8_local_app_data.empty()) return {};
    char name[64];
    // Ids are padded to four hex digits: 0x1234 and 0xAB give pipeline_cache_1234_00ab.bin.
    std::snprintf(name, sizeof name, "pipeline_cache_%04x_%04x.bin", vendor_id, device_id);
    return n64os::host::u8path(utf8_local_app_data) / "Zarvane" / "cache" / name;
}

std::filesystem::path pipeline_cache_path() {
    if (!have_gpu.load()) return {};
    return pipeline_cache_path_for(n64os::host::get_env("LOCALAPPDATA"), gpu_vendor.load(), gpu_device.load());
}

void set_pipeline_cache_gpu(uint32_t vendor_id, uint32_t device_id) {
    // The ids go in before the flag, so a thread that sees the flag set also sees the ids.
    gpu_vendor.store(vendor_id);
    gpu_device.store(device_id);
    have_gpu.store(true);
}

void clear_pipeline_cache_gpu() { have_gpu.store(false); }

void load_pipeline_cache(RdpKit& kit) {
    const std::filesystem::path p = pipeline_cache_path();
    if (p.empty()) return;
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::printf("[rdp-vk] cache de pipelines: sem arquivo anterior (%s); criando um novo\n", n64os::host::path_utf8(p).c_str());
        kit.init_pipeline_cache({});
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kit.init_pipeline_cache(bytes)) std::printf("[rdp-vk] cache de pipelines carregado: %zu KB\n", bytes.size() / 1024);
}

bool save_pipeline_cache() {
    RdpKit* kit = rdp_kit();
    const std::filesystem::path p = pipeline_cache_path();
    if (!kit || p.empty()) return false;
    std::lock_guard<std::mutex> lock(save_mutex);
    const size_t n = kit->pipeline_cache_size();
    // An empty cache is not written, which keeps the earlier file.
    if (n == 0) return false;
    std::vector<uint8_t> bytes(n);
    if (!kit->fetch_pipeline_cache(bytes.data(), n)) return false;
    // A folder that could not be made shows up below, when the ".tmp" fails to open.
    std::error_code ignored;
    std::filesystem::create_directories(p.parent_path(), ignored);
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
            // Closing writes out the buffered bytes, so a full disk may only show here; the result
            // is therefore tested after it. The file must also be closed before it is moved.
            out.close();
            ok = !out.fail();
        }
    }
    ok = ok && n64os::host::replace_file_durably(tmp, p);
    if (!ok) {
        // A ".tmp" that is a folder is not ours to remove.
        if (std::filesystem::is_regular_file(tmp, ignored)) std::filesystem::remove(tmp, ignored);
        std::printf("[rdp-vk] cache de pipelines: falha ao gravar %s\n", n64os::host::path_utf8(p).c_str());
        return false;
    }
    std::printf("[rdp-vk] cache de pipelines gravado: %zu KB\n", n / 1024);
    return true;
}

}  // namespace zrv::video
