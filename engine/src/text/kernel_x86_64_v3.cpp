// The short-line kernel for x86-64-v3 CPUs: BMI's bit scans and shifts and
// AVX's three-operand forms, for the code of this unit only (a target
// region, not a flag of the whole unit, so that nothing this unit shares
// with others is built for a CPU that may not be there).
#include "text/kernel_prelude.h"

#if defined(__clang__)  // whose target names know fewer of the features
#pragma clang attribute push(__attribute__((target("avx,avx2,bmi,bmi2,fma,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx,avx2,bmi,bmi2,fma,lzcnt,movbe,f16c,popcnt")
#endif

namespace engine::text::x86_64_v3 {

#include "text/simd.h"
#include "text/numbers.h"
#include "text/kernel.h"

}  // namespace engine::text::x86_64_v3

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace engine::text::x86_64_v3 {
const KernelEntry kEntry = kLevelEntry;
}  // namespace engine::text::x86_64_v3
