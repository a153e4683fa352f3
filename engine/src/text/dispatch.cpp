// The one place that chooses the short-line kernel: the fastest this CPU
// runs, unless UMCONV_KERNEL names one from outside, or a test or a fuzz
// target has chosen one.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "engine/convert.h"
#include "text/kernel_api.h"

namespace engine {
namespace {

bool cpu_has_x86_64_v3() {
#if defined(__x86_64__)
  // A static initialised on first use, so the CPU is asked once even when several threads call at
  // the same time.
  static const bool has = [] {
    __builtin_cpu_init();
#if defined(__clang__)  // whose CPU check knows fewer of the features
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
#else
    return __builtin_cpu_supports("x86-64-v3") != 0;
#endif
  }();
  return has;
#else
  return false;
#endif
}

const text::KernelEntry& entry_of(Kernel k) {
  switch (k) {
#if defined(__x86_64__)
    case Kernel::X86_64: return text::x86_64::kEntry;
    case Kernel::X86_64_V3: return text::x86_64_v3::kEntry;
#endif
    // Takes Portable, and on other processors also the x86-64 kernels, whose entries are not built
    // there.
    default: return text::portable::kEntry;
  }
}

std::atomic<int> chosen{-1};  // a Kernel, or -1: UMCONV_KERNEL's, or the fastest

}  // namespace

// Ordered from slowest to fastest: current_kernel takes the last one, so a new kernel must go in
// at its rank.
std::vector<Kernel> runnable_kernels() {
  std::vector<Kernel> kernels{Kernel::Portable};
#if defined(__x86_64__)
  kernels.push_back(Kernel::X86_64);
  if (cpu_has_x86_64_v3()) kernels.push_back(Kernel::X86_64_V3);
#endif
  return kernels;
}

void use_kernel(std::optional<Kernel> k) {
  if (k) {
    const std::vector<Kernel> runnable = runnable_kernels();
    // Checked before the store, so a refused kernel leaves the earlier choice standing.
    if (std::find(runnable.begin(), runnable.end(), *k) == runnable.end())
      throw EngineError("this CPU cannot run the kernel " + std::string(kernel_name(*k)));
  }
  // Relaxed is enough because no other data is published with the value; an empty k goes back to
  // the fastest.
  chosen.store(k ? static_cast<int>(*k) : -1, std::memory_order_relaxed);
}

std::string_view kernel_name(Kernel k) {
  switch (k) {
    case Kernel::Portable: return "portable";
    case Kernel::X86_64: return "x86-64";
    case Kernel::X86_64_V3: return "x86-64-v3";
  }
  return "";
}

// Matches the exact spelling and also finds kernels this CPU cannot run; use_kernel is what
// refuses those.
std::optional<Kernel> kernel_named(std::string_view name) {
  for (const Kernel k : {Kernel::Portable, Kernel::X86_64, Kernel::X86_64_V3})
    if (kernel_name(k) == name) return k;
  return std::nullopt;
}

std::optional<Kernel> kernel_from_environment() {
  const char* name = std::getenv("UMCONV_KERNEL");
  if (name == nullptr || *name == '\0') return std::nullopt;
  const std::optional<Kernel> k = kernel_named(name);
  const std::string what = std::string("UMCONV_KERNEL=") + name + ": ";
  if (!k) throw EngineError(what + "no such kernel (portable, x86-64, x86-64-v3)");
  const std::vector<Kernel> runnable = runnable_kernels();
  if (std::find(runnable.begin(), runnable.end(), *k) == runnable.end())
    throw EngineError(what + "this CPU cannot run that kernel");
  return k;
}

bool kernel_follows_rules(Kernel k) { return entry_of(k).masks_follow_rules(); }

namespace text {

const KernelEntry& current_kernel() {
  // Read once; a refused UMCONV_KERNEL throws at every conversion, so that
  // nothing runs on a kernel the CPU lacks.
  static const Kernel preset = kernel_from_environment().value_or(runnable_kernels().back());
  const int k = chosen.load(std::memory_order_relaxed);
  return entry_of(k < 0 ? preset : static_cast<Kernel>(k));
}

}  // namespace text
}  // namespace engine
