// What a translation unit of one CPU level includes before it opens its
// namespace and includes the level-generic headers (simd.h, numbers.h,
// kernel.h) inside it. UMCONV_SIMD_SSE2 says whether they use SSE2; it is
// set by the unit, or here from the compiler's baseline.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/basics.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"
#include "text/classes.h"
#include "text/kernel_api.h"

#if !defined(UMCONV_SIMD_SSE2)
#if defined(__SSE2__)
#define UMCONV_SIMD_SSE2 1
#else
#define UMCONV_SIMD_SSE2 0
#endif
#endif
