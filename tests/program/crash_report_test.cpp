/*
 * Provokes the native crash handler in child processes and checks the text it leaves behind. One
 * child installs the handler and really faults; the other calls it directly with hand-made
 * records, so it survives and can try several codes in a row.
 */
#include <gtest/gtest.h>

#include "shell/crash_report.h"
#include "tests/kit/child_process.h"

#ifdef _WIN32
namespace zrv::shell {
namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character, so overlapping matches count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(CrashReport, AccessViolationIsReportedWithItsFrames) {
    test::ProcessResult r = test::run_in_child([]() -> int {
        install_crash_handler();
        // Volatile keeps the compiler from dropping the store that has to fault.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    });
    std::erase(r.output, '\r');  // standard error is in text mode
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[CRASH-NATIVO] codigo=0xC0000005 endereco="), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" (escrita)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[CRASH-NATIVO]   #0 "), std::string::npos) << r.output;
    EXPECT_EQ(count_of(r.output, "codigo="), 1u) << r.output;
}

TEST(CrashReport, OnlyTheFirstReportedCodeIsDescribed) {
    test::ProcessResult r = test::run_in_child([]() -> int {
        EXCEPTION_RECORD record = {};
        // The context pointer is null, so the handler has to cope without registers.
        EXCEPTION_POINTERS info = {&record, nullptr};
        record.ExceptionCode = 0xE06D7363;  // a C++ exception passes untouched
        EXPECT_EQ(crash_handler(&info), EXCEPTION_CONTINUE_SEARCH);
        record.ExceptionCode = 0xC0000094;
        EXPECT_EQ(crash_handler(&info), EXCEPTION_CONTINUE_SEARCH);
        // Returns the same as before but must print nothing, hence the single "codigo=" expected
        // below.
        record.ExceptionCode = 0xC0000005;
        EXPECT_EQ(crash_handler(&info), EXCEPTION_CONTINUE_SEARCH);
        return 0;
    });
    std::erase(r.output, '\r');
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "codigo="), 1u) << r.output;
    EXPECT_NE(r.output.find("codigo=0xC0000094"), std::string::npos) << r.output;
    // The dash stands where the access violation above shows "escrita".
    EXPECT_NE(r.output.find(" (-)\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zrv::shell
#endif
