// Every effect builds its oscillators, delay lines and filters in its constructor. When one
// of those allocations fails, the constructor must release everything it already built and
// let the exception through: nothing may leak, whichever allocation fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dsp/QL_FM_Live_Phase_Oscillator.h"
#include "effects/QL_Modulation_Analog_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Flanger_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Chorus_Effect.h"
#include "effects/QL_Modulation_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Vibrato_Effect.h"
#include "effects/QL_Modulation_Panner_Effect.h"
#include "effects/QL_Modulation_Tremolo_Effect.h"
#include "effects/QL_Modulation_Vibrato_Effect.h"

namespace {

// Allocation bookkeeping for the whole test binary: how many blocks are live, how many
// allocations have been made, and which allocation (1-based, counted from arming) must fail.
std::size_t g_live_blocks = 0;
std::size_t g_allocations = 0;
std::size_t g_fail_at = 0;  // 0: never fail

// Counts the request before deciding its fate, so a refused allocation uses up a number too. The
// live count rises only once malloc has delivered, which means a throw from here leaves it
// untouched.
void* counted_allocate(std::size_t size) {
  ++g_allocations;
  // Equality makes exactly one request fail: with g_fail_at 3, requests 1 and 2 succeed, 3 throws
  // and 4 succeeds again, so cleanup code that allocates is not hit as well.
  if (g_fail_at != 0 && g_allocations == g_fail_at) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure here, while operator new must give
  // a non-null pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  ++g_live_blocks;
  return p;
}

void counted_release(void* p) noexcept {
  // Deleting null is legal and matches no counted block; going on would wrap the unsigned live
  // count below zero.
  if (p == nullptr) return;
  --g_live_blocks;
  std::free(p);
}

}  // namespace

// These replacements serve the whole program, GoogleTest and the standard containers included.
// Blocks come from malloc, so the delete forms below must all end in free.
void* operator new(std::size_t size) { return counted_allocate(size); }
void* operator new[](std::size_t size) { return counted_allocate(size); }
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, std::size_t) noexcept { counted_release(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_release(p); }

namespace {

// Hides the concrete effect type behind a callable, so that one loop can test them all.
struct Factory {
  std::string name;
  std::function<void()> build_and_destroy;
};

template <class T>
Factory make(const char* name) {
  return {name, [] {
            // The object's own block is allocation 1; later ones happen inside the constructor. If
            // that throws, the language destroys the finished members and frees the object's
            // block, and the unique_ptr never comes into being.
            std::unique_ptr<T> object(new T(1.0 / 48000.0));
            (void)object;
          }};
}

std::vector<Factory> all_factories() {
  return {
      make<QL_Modulation_Tremolo_Effect_Mono>("Tremolo mono"),
      make<QL_Modulation_Tremolo_Effect_Stereo>("Tremolo stereo"),
      make<QL_Modulation_Panner_Effect_Mono>("Panner mono"),
      make<QL_Modulation_Panner_Effect_Stereo>("Panner stereo"),
      make<QL_Modulation_Vibrato_Effect_Mono>("Vibrato mono"),
      make<QL_Modulation_Vibrato_Effect_Stereo>("Vibrato stereo"),
      make<QL_Modulation_Pan_Vibrato_Effect_Mono>("Pan Vibrato mono"),
      make<QL_Modulation_Pan_Vibrato_Effect_Stereo>("Pan Vibrato stereo"),
      make<QL_Modulation_Chorus_Effect_Mono>("Chorus mono"),
      make<QL_Modulation_Chorus_Effect_Stereo>("Chorus stereo"),
      make<QL_Modulation_Analog_Chorus_Effect_Mono>("Analog Chorus mono"),
      make<QL_Modulation_Analog_Chorus_Effect_Stereo>("Analog Chorus stereo"),
      make<QL_Modulation_Pan_Chorus_Effect_Stereo>("Pan Chorus stereo"),
      make<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>("Analog Pan Chorus stereo"),
      make<QL_Modulation_Flanger_Effect_Mono>("Flanger mono"),
      make<QL_Modulation_Flanger_Effect_Stereo>("Flanger stereo"),
      make<QL_Modulation_Analog_Flanger_Effect_Mono>("Analog Flanger mono"),
      make<QL_Modulation_Analog_Flanger_Effect_Stereo>("Analog Flanger stereo"),
      make<QL_Modulation_Pan_Flanger_Effect_Stereo>("Pan Flanger stereo"),
      make<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>("Analog Pan Flanger stereo"),
      {"FM live phase oscillator",
       [] { std::unique_ptr<QL_FM_Live_Phase_Oscillator> o(new QL_FM_Live_Phase_Oscillator(1.0 / 48000.0, 1.0, 0.25)); }},
  };
}

struct Outcome {
  bool threw_bad_alloc = false;
  std::size_t allocations = 0;
  std::ptrdiff_t leaked_blocks = 0;
};

// Runs one build with the k-th allocation failing (0: none). Nothing between the two reads of
// the live count allocates, so the difference is exactly what the object left behind.
Outcome run(const Factory& f, std::size_t fail_at) {
  Outcome outcome;
  const std::size_t live_before = g_live_blocks;
  // Restarting the numbering lets k name the same allocation in each run of a factory.
  g_allocations = 0;
  g_fail_at = fail_at;
  try {
    f.build_and_destroy();
  } catch (const std::bad_alloc&) {
    outcome.threw_bad_alloc = true;
  }
  // Disarm before anything else allocates: had the build made fewer than fail_at requests, a later
  // string or GoogleTest allocation could reach the number and throw.
  g_fail_at = 0;
  outcome.allocations = g_allocations;
  // Converted to signed before subtracting, so 10 blocks before and 9 after give -1 instead of a
  // huge number.
  outcome.leaked_blocks =
      static_cast<std::ptrdiff_t>(g_live_blocks) - static_cast<std::ptrdiff_t>(live_before);
  return outcome;
}

// An undisturbed run first measures how many allocations a build makes, then each is failed in
// turn: 5 allocations mean 6 runs. This relies on a build allocating the same way every time.
TEST(ConstructionFailure, EveryFailedAllocationReleasesWhatWasBuilt) {
  for (const Factory& f : all_factories()) {
    SCOPED_TRACE(f.name);
    const Outcome clean = run(f, 0);
    EXPECT_FALSE(clean.threw_bad_alloc);
    EXPECT_EQ(clean.leaked_blocks, 0);
    ASSERT_GE(clean.allocations, 2u) << "expected the object and at least one owned part";

    for (std::size_t k = 1; k <= clean.allocations; ++k) {
      // This text is built before run reads the live count, so its own allocations stay out of the
      // measurement.
      SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(clean.allocations));
      const Outcome failed = run(f, k);
      // Fails if a constructor swallows the exception or the k-th allocation is never reached.
      EXPECT_TRUE(failed.threw_bad_alloc);
      EXPECT_EQ(failed.leaked_blocks, 0) << "blocks leaked after a failed construction";
    }
  }
}

}  // namespace
