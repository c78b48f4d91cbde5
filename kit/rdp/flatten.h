#pragma once
// ZRV_FLATTEN marks a drawing loop whose every call is inlined into it, so that each specialised
// loop keeps its stages' values in registers. Builds with AddressSanitizer check behaviour rather
// than speed, and leave such loops as written: flattened there, the pixel loops' unit took 19
// minutes to compile (2.5 without), instrumented and inlined into a few very large functions.
#if defined(__SANITIZE_ADDRESS__)
#define ZRV_FLATTEN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRV_FLATTEN
#endif
#endif
#ifndef ZRV_FLATTEN
#define ZRV_FLATTEN [[gnu::flatten]]
#endif
