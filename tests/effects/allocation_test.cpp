// Nothing on the render path allocates: processing, restarting at the same period and every
// parameter setter run without a single call to the global allocator.
//
// This file replaces the global operator new and delete for the whole test binary with
// versions that count calls while a test has armed the counter. It must stay the only file of
// the binary that does so.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "effect_test_support.h"

namespace {

bool g_counting = false;
std::size_t g_allocations = 0;
double* volatile g_escape = nullptr;  // keeps the self-test's allocation from being elided

void* allocate(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (g_counting) ++g_allocations;
  const auto a = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace effect_test {
namespace {

/// Counts the allocations made while it is alive.
class Allocation_Counter {
 public:
  Allocation_Counter() {
    g_allocations = 0;
    g_counting = true;
  }
  ~Allocation_Counter() { g_counting = false; }
  Allocation_Counter(const Allocation_Counter&) = delete;
  Allocation_Counter& operator=(const Allocation_Counter&) = delete;
  std::size_t stop() {
    g_counting = false;
    return g_allocations;
  }
};

TEST(Allocation_Counter, SeesAnAllocation) {
  Allocation_Counter counter;
  g_escape = new double(1.0);
  const std::size_t count = counter.stop();
  delete g_escape;
  EXPECT_EQ(count, 1U);
}

class No_Allocation : public testing::TestWithParam<Effect_Class> {};

TEST_P(No_Allocation, RenderPathRestartAndSettersAllocateNothing) {
  const double period = 1.0 / 48000.0;
  Effect_Handle e = GetParam().make(period);
  std::vector<double> left = test_signal(512, 81);
  std::vector<double> right = test_signal(512, 82);

  Allocation_Counter counter;
  e.apply(kBusySettings);
  for (std::size_t n = 0; n < 256; ++n) e.frame(left[n], right[n]);
  e.block(left.data() + 256, right.data() + 256, 256);
  e.block(left.data(), right.data(), 0);
  e.apply(kOtherSettings);
  e.apply({0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0});
  e.apply({20.0, 1.0, 50.0, 20.0, 1.0, 20.0, 20.0});
  e.reset();
  e.set_sample_period(period);
  e.block(left.data(), right.data(), 512);
  const std::size_t count = counter.stop();
  EXPECT_EQ(count, 0U);
}

INSTANTIATE_TEST_SUITE_P(AllEffects, No_Allocation, testing::ValuesIn(all_effect_classes()),
                         Effect_Class_Name());

}  // namespace
}  // namespace effect_test
