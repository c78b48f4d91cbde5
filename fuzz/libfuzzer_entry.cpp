// The libFuzzer entry of one harness; the build names the harness function in ZRV_FUZZ_FUNCTION.
#include <cstdio>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The code under test prints a line for much of what it refuses; the fuzzer's own report is what
    // matters here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zrv::fuzz::ZRV_FUZZ_FUNCTION(data, size);
}
