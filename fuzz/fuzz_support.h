// What the fuzz targets share: failing loudly, values that hosts get wrong, and a watch on
// the allocator for the render call.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>
#include <xmmintrin.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace zelkor_fuzz {

/// A new private folder for this process, `<tmpfs or the temporary folder>/<prefix><pid>-XXXXXX`
/// (tmpfs when there is one: the code under test syncs the files it writes), or an empty path
/// when none can be made. Folders of earlier runs whose process is gone (a crash leaves its
/// own behind) are removed first.
inline std::filesystem::path make_private_folder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path(ec);
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      fs::remove_all(entry.path(), ec);
    }
  }
  std::string pattern = (base / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

/// Reports a broken invariant and stops the run; libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::fflush(stderr);
  std::abort();
}

/// The floating-point mode of this thread: MXCSR without its status flags, which any
/// arithmetic sets (a render may and does; it must give back flush-to-zero, denormals-are-zero,
/// the rounding mode and the exception masks as it found them).
inline unsigned int float_mode() noexcept { return _mm_getcsr() & ~0x3Fu; }

/// A float for a parameter or port: often inside a parameter's range, often a value no
/// host should send (NaN, infinities, huge, tiny, negative zero), sometimes any bit pattern.
inline float hostile_float(FuzzedDataProvider& in) {
  static constexpr float kSpecial[] = {
      0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 11.0f, 12.0f, 20.0f, 50.0f, -80.0f, -79.0f, 16000.0f, 40.0f,
      0.999f, -0.999f, 1e-45f, 1e-30f, 1e30f, -1e30f, std::numeric_limits<float>::max(),
      std::numeric_limits<float>::lowest(), std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kSpecial[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecial) - 1)];
    case 1:
      return in.ConsumeFloatingPointInRange<float>(-100.0f, 16100.0f);
    case 2:
      return in.ConsumeFloatingPointInRange<float>(-1.5f, 21.5f);
    default: {
      const auto bits = in.ConsumeIntegral<std::uint32_t>();
      float v = 0.0f;
      std::memcpy(&v, &bits, sizeof(v));
      return v;
    }
  }
}

/// One sample of an input signal of the kind `kind`: programme-like material, full scale and
/// beyond, denormals, or what a broken source delivers (NaN, infinities).
inline float signal_sample(int kind, std::uint32_t i, float parameter, std::uint32_t& noise) {
  noise = noise * 1664525u + 1013904223u;
  const float white = static_cast<float>(static_cast<std::int32_t>(noise)) * 4.6566e-10f;
  switch (kind) {
    case 0: return 0.0f;
    case 1: return 0.5f * std::sin(static_cast<float>(i) * (0.01f + std::fabs(std::fmod(parameter, 1.0f))));
    case 2: return (i / 7) % 2 == 0 ? 1.0f : -1.0f;
    case 3: return white;
    case 4: return 4.0f * white;
    case 5: return white * 1e-39f;  // denormal
    case 6: return i % 13 == 0 ? std::numeric_limits<float>::quiet_NaN() : white;
    case 7: return i % 17 == 0 ? std::numeric_limits<float>::infinity() : 0.25f * white;
    case 8: return i % 2 == 0 ? -std::numeric_limits<float>::infinity() : 1e30f;
    case 9: return std::numeric_limits<float>::max() * (white < 0.0f ? -1.0f : 1.0f);
    default: return parameter;
  }
}
inline constexpr int kSignalKinds = 11;

/// Counts the allocations this thread makes while a watch is armed, through the sanitizer
/// allocator's hooks: malloc, calloc, realloc, new and their aligned forms all go past them.
class AllocationWatch {
 public:
  AllocationWatch() noexcept {
    static const bool installed = [] {
      __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free);
      return true;
    }();
    (void)installed;
    allocations() = 0;
    releases() = 0;
    armed() = true;
  }
  ~AllocationWatch() { armed() = false; }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t count() const noexcept { return allocations() + releases(); }

 private:
  static bool& armed() noexcept {
    thread_local bool value = false;
    return value;
  }
  static std::size_t& allocations() noexcept {
    thread_local std::size_t value = 0;
    return value;
  }
  static std::size_t& releases() noexcept {
    thread_local std::size_t value = 0;
    return value;
  }
  static void on_malloc(const volatile void*, std::size_t) {
    if (armed()) ++allocations();
  }
  static void on_free(const volatile void*) {
    if (armed()) ++releases();
  }
};

}  // namespace zelkor_fuzz
