#pragma once
// Registering host functions at game addresses, as a test's own code-section table.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "common/cpu_context.h"

namespace zrv::test {

struct TestFunction {
    uint32_t addr;
    recomp::recomp_func_t* func;
};

// Registers one section holding these functions (sorted by address) as the runtime's code table,
// and loads it, so that get_function resolves each address. Replaces any earlier test table.
void install_test_functions(std::initializer_list<TestFunction> functions);
void install_test_functions(std::span<const TestFunction> functions);

}  // namespace zrv::test
