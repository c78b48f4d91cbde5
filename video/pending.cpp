// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "video/pipeline_cache_file.h"
#include "video/rdp_glue.h"
#include "video/rdp_vk.h"

namespace zrv::video {

// The report is not built yet; the end-of-run save of the pipeline cache already is.
void rdp_vk_print_stats() {
    ZRV_PENDING("[pendente] rdp_vk_print_stats");
    if (rdp_vk_ready()) save_pipeline_cache();
}

}  // namespace zrv::video
