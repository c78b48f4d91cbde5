/*
 * Both tests fill a RuntimeStartInfo through fill_runtime_callbacks and then call its slots
 * directly, as the runtime would. This happens in a child process, so the globals that the options
 * and callbacks change stay out of the test process. The parent then checks the exit code and
 * searches the child's printed lines.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/os_task.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "shell/runtime_callback_set.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"

TEST(RuntimeCallbackSet, MicrocodeLookupServesGraphicsTasksWhileTheMicrocodeIsOn) {
    auto r = zrv::test::run_in_child([] {
        recomp::RuntimeStartInfo set;
        zrv::shell::fill_runtime_callbacks(set);
        recomp::OSTask task{};
        struct Case {
            uint8_t lle;
            uint32_t type;
            bool served;
        };
        // Types 0x1001 and 0x1002 get the same answers as 1 and 2, so the 0x1000 bit does not
        // decide. With lle_enabled at 0 even type 1 is refused.
        for (const Case c : {Case{1, 1, true}, Case{1, 0x1001, true}, Case{1, 2, false}, Case{1, 0x1002, false}, Case{0, 1, false}}) {
            zrv::shell::lle_enabled = c.lle;
            task.type = c.type;
            EXPECT_EQ(set.rsp.get_rsp_microcode(&task) != nullptr, c.served) << c.type;
        }
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
    // The type is printed in decimal, so 0x1002 appears as 4098. The line for type 1 comes from
    // the last case, where the microcode is off.
    EXPECT_NE(out.find("[rsp] tarefa nao grafica inesperada: tipo 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[rsp] tarefa nao grafica inesperada: tipo 4098\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[rsp] tarefa nao grafica inesperada: tipo 1\n"), std::string::npos) << out;
}

TEST(RuntimeCallbackSet, SlotsAnswerAsTheHostDoes) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::parse_options({"--players", "2"});
        recomp::RuntimeStartInfo set;
        zrv::shell::fill_runtime_callbacks(set);
        EXPECT_EQ(set.renderer.get_graphics_api_name, nullptr);
        EXPECT_EQ(set.events.gfx_init_callback, nullptr);
        EXPECT_EQ(set.audio.get_frames_remaining(), 0u);
        EXPECT_EQ(set.gfx.create_gfx(), nullptr);
        EXPECT_EQ(set.gfx.update_gfx, nullptr);  // the runtime's main thread then sleeps until the run ends
        const auto window = set.gfx.create_window(nullptr);
        EXPECT_EQ(window.window, nullptr);
        EXPECT_EQ(window.thread_id, 0u);
        const auto p0 = set.input.get_connected_device_info(0);
        EXPECT_EQ(p0.device, 1u);
        EXPECT_EQ(p0.pak, 0u);
        EXPECT_EQ(set.input.get_connected_device_info(1).device, 1u);
        EXPECT_EQ(set.input.get_connected_device_info(2).device, 0u);
        // The flags are cleared and the set filled again, so the values compared below come from
        // this second fill.
        set.requeue_when_full = {};
        zrv::shell::fill_runtime_callbacks(set);
        const std::array<uint8_t, 7> flags{1, 1, 1, 0, 0, 0, 1};
        EXPECT_EQ(set.requeue_when_full, flags);

        for (int i = 0; i < 3; i++) set.events.vi_callback();
        // The exact value holds only because nothing has counted a retrace earlier in this child.
        EXPECT_EQ(zrv::shell::vi_count(), 3u);

        EXPECT_EQ(zrv::shell::null_renderer.load(), nullptr);
        std::unique_ptr<n64os::renderer::RendererContext> renderer;
        set.renderer.create_render_context(renderer, nullptr, window, 0);
        // The global must point to the very object that the unique_ptr owns; the cast to the base
        // type lets the two pointers be compared.
        EXPECT_EQ(static_cast<n64os::renderer::RendererContext*>(zrv::shell::null_renderer.load()), renderer.get());
        EXPECT_TRUE(renderer->valid());

        set.error.message_box("algo falhou");
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
    EXPECT_NE(out.find("[zrv] algo falhou\n"), std::string::npos) << out;
}
