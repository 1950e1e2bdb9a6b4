// The render call is real-time safe and always well-behaved: it allocates and frees nothing,
// also while parameter changes are delivered between blocks and both channels switch effect
// types, and no output sample is ever NaN, infinite or outside [-1, 1], whatever the input,
// the parameter values (extreme, out of range, non-finite) or the sample rate.
//
// This file replaces the global operator new and delete for the whole unit_rt_tests binary
// with versions that count calls while armed; no other file of the binary may do so. The run
// loop and the event services allocate freely while events are sent and delivered: only the
// AudioUnitProcess calls themselves are counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace {

bool g_counting = false;
std::size_t g_allocations = 0;
std::size_t g_releases = 0;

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

void release(void* p) noexcept {
  if (g_counting && p != nullptr) ++g_releases;
  std::free(p);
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
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace unit_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHuge = std::numeric_limits<float>::max();

/// Renders in place with the allocator counted for exactly the AudioUnitProcess call.
struct Counted_Render {
  std::size_t allocations = 0;
  std::size_t releases = 0;

  OSStatus operator()(AudioUnit unit, Block& io, std::uint32_t frames) {
    // The kit sets each output buffer's byte size to what it rendered: a new list each call.
    AudioBufferList list = buffer_list(io);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time{};
    g_allocations = 0;
    g_releases = 0;
    g_counting = true;
    const OSStatus status = AudioUnitProcess(unit, &flags, &time, frames, &list, &list);
    g_counting = false;
    allocations += g_allocations;
    releases += g_releases;
    return status;
  }
};

TEST(UnitRealTime, TheCounterSeesAllocations) {
  g_allocations = 0;
  g_counting = true;
  auto* volatile p = new double[8];
  delete[] p;
  g_counting = false;
  EXPECT_EQ(g_allocations, 1u);
  EXPECT_EQ(g_releases, 1u);
}

// Two units per layout, one running type t on channel one and t + 6 on channel two, the other
// the reverse: six rounds switch every type in and out of both channels.
TEST(UnitRealTime, RenderAllocatesNothingWhileValuesChangeAndTypesSwitch) {
  struct Instance {
    std::unique_ptr<Unit_Host> host;
    Block io;
    std::uint32_t offset;
  };
  std::vector<Instance> units;
  Test_Signal signal(101);
  for (std::uint32_t channels : {2u, 1u}) {
    for (std::uint32_t offset : {0u, 6u}) {
      Instance u{std::make_unique<Unit_Host>(48000.0, channels), signal.next(512, channels == 2), offset};
      u.host->set_parameters(busy_settings(0, 11));
      ASSERT_EQ(u.host->initialize(), noErr);
      units.push_back(std::move(u));
    }
  }
  deliver_events();
  Counted_Render render;
  for (std::uint32_t round = 0; round < 6; ++round) {
    const auto r = static_cast<float>(round);
    for (Instance& u : units) {
      Unit_Host& host = *u.host;
      ASSERT_EQ(host.send_parameter(kZelkorParam_EffectTypeOne, static_cast<float>((round + u.offset) % 12)), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_EffectTypeTwo, static_cast<float>((round + 6 + u.offset) % 12)), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_RateOne, 0.5f + 3.0f * r), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_ModIndexTwo, 3.0f * r), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_DelayTwo, 8.0f * r), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_FeedbackOne, 0.3f * r - 0.8f), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_SplitFrequency, 300.0f * (r + 1.0f)), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_DryLevelOne, -10.0f * r), noErr);
      ASSERT_EQ(host.send_parameter(kZelkorParam_OutputLevelTwo, 2.0f * r - 6.0f), noErr);
    }
    deliver_events();
    for (Instance& u : units) {
      for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(render(u.host->get(), u.io, block == 3 ? 0u : 512u), noErr);
      }
    }
  }
  EXPECT_EQ(render.allocations, 0u);
  EXPECT_EQ(render.releases, 0u);
}

// ---- finite output everywhere ------------------------------------------------------------------

/// Parameter values for one round of the sweep. `kind` 0: every maximum; 1: every minimum;
/// 2: maxima and minima mixed the way most likely to ring; 3: values outside the ranges and
/// non-finite ones. Both effect types are set separately.
float sweep_value(AudioUnitParameterID id, int kind) {
  const unit_test::Expected_Parameter& p = kExpectedParameters[id];
  switch (kind) {
    case 0: return p.maximum;
    case 1: return p.minimum;
    case 2: return (id % 3 == 1) ? p.minimum : p.maximum;
    default: {
      const float wild[] = {kNaN, kInf, -kInf, 1.0e30f, -1.0e30f, kHuge};
      return wild[id % 6];
    }
  }
}

/// Input for block `b`: programme material with NaN, infinities and huge values in it, full
/// scale square waves, denormals, silence.
void fill_input(Block& io, int b, Test_Signal& signal) {
  const Block material = signal.next(static_cast<std::uint32_t>(io.frames()), io.stereo());
  for (std::size_t i = 0; i < io.frames(); ++i) {
    float x = material.left[i];
    switch (b % 6) {
      case 0: x = (i % 29 == 0) ? kNaN : (i % 31 == 0 ? kInf : (i % 37 == 0 ? -kInf : x)); break;
      case 1: x = (i % 7 == 0) ? kHuge : (i % 11 == 0 ? -kHuge : x * 1.0e30f); break;
      case 2: x = ((i / 40) % 2 == 0) ? 1.0f : -1.0f; break;
      case 3: x = 1.0e-40f * static_cast<float>(i % 5); break;
      case 4: x = 0.0f; break;
      default: x = (i % 3 == 0) ? kNaN : 8.0f * x; break;
    }
    io.left[i] = x;
    if (io.stereo()) io.right[i] = (b % 2 == 0) ? -x : material.right[i] * 3.0f;
  }
}

TEST(UnitRealTime, OutputIsAlwaysFiniteAndWithinFullScale) {
  struct Instance {
    std::unique_ptr<Unit_Host> host;
    double rate;
    std::uint32_t channels;
  };
  std::vector<Instance> units;
  for (double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
    for (std::uint32_t channels : {1u, 2u}) {
      Instance u{std::make_unique<Unit_Host>(rate, channels), rate, channels};
      ASSERT_EQ(u.host->initialize(), noErr);
      units.push_back(std::move(u));
    }
  }
  deliver_events();

  Test_Signal signal(103);
  Block io_stereo = signal.next(AUBase::kDefaultMaxFramesPerSlice, true);
  Block io_mono = signal.next(AUBase::kDefaultMaxFramesPerSlice, false);
  const std::uint32_t frame_counts[] = {1, 64, 500, AUBase::kDefaultMaxFramesPerSlice, 333, 1000,
                                        AUBase::kDefaultMaxFramesPerSlice, 7};
  Counted_Render render;
  std::size_t bad_samples = 0;

  // Twelve rounds put every type on both channels; a last round sets the types themselves to
  // non-finite values.
  for (int round = 0; round < 13; ++round) {
    const int kind = round % 4;
    for (Instance& u : units) {
      for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
        float v = sweep_value(id, kind);
        if (id == kZelkorParam_EffectTypeOne) v = round < 12 ? static_cast<float>(round) : kNaN;
        if (id == kZelkorParam_EffectTypeTwo) v = round < 12 ? static_cast<float>((round + 6) % 12) : kInf;
        if (id == kZelkorParam_FeedbackTwo && kind < 3) v = -sweep_value(kZelkorParam_FeedbackOne, kind);
        // Out-of-range and non-finite values go into the store only; Reset delivers them.
        const OSStatus status = kind == 3 ? u.host->set_parameter(id, v) : u.host->send_parameter(id, v);
        ASSERT_EQ(status, noErr);
      }
      if (kind == 3) {
        ASSERT_EQ(u.host->reset(), noErr);
      }
    }
    deliver_events();

    for (int b = 0; b < 8; ++b) {
      for (Instance& u : units) {
        const bool stereo = u.channels == 2;
        Block& io = stereo ? io_stereo : io_mono;
        const std::uint32_t frames = frame_counts[static_cast<std::size_t>(b) % std::size(frame_counts)];
        fill_input(io, b, signal);
        ASSERT_EQ(render(u.host->get(), io, frames), noErr);
        for (std::uint32_t i = 0; i < frames; ++i) {
          for (float x : {io.left[i], stereo ? io.right[i] : 0.0f}) {
            if (!std::isfinite(x) || std::fabs(x) > 1.0f) {
              if (bad_samples++ < 5) {
                ADD_FAILURE() << "sample " << x << " at " << u.rate << " Hz, " << u.channels
                              << " channels, round " << round << ", block " << b << ", frame " << i;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(bad_samples, 0u);
  EXPECT_EQ(render.allocations, 0u);
  EXPECT_EQ(render.releases, 0u);
}

}  // namespace
}  // namespace unit_test
