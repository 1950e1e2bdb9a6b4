// run() is real-time safe: it allocates nothing, takes no lock and makes no system call, also
// on the first run after activate (when all 22 values are handed over), across effect-type
// switches, bypass changes, hostile values, and blocks of 0 frames and blocks longer than the
// plug-in's slice.
//
// Two proofs. This program replaces malloc and its relatives, operator new and the pthread
// and semaphore locking functions with counting versions (the plug-in module binds to them,
// as it binds to any function of the process), and counts while run() is called. And a forked
// child calls run() under seccomp strict mode, where the kernel kills the process on any
// system call but read, write, exit and sigreturn.
#include <dlfcn.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

#include "lv2/atom/forge.h"
#include "lv2/time/time.h"
#include "lv2_test_host.h"

// ---- counting replacements --------------------------------------------------------------------

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> locks{0};

void note_allocation() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void note_lock() {
  if (counting.load(std::memory_order_relaxed)) locks.fetch_add(1, std::memory_order_relaxed);
}

/// The next definition of a function after this program's, looked up once.
template <class F>
F next_definition(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) std::abort();
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  note_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  note_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  note_allocation();
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  note_allocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  note_allocation();
  return __libc_memalign(alignment, size);
}
void* valloc(std::size_t size) noexcept {
  note_allocation();
  return __libc_valloc(size);
}
void* pvalloc(std::size_t size) noexcept {
  note_allocation();
  return __libc_pvalloc(size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  note_allocation();
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
  static const auto next = next_definition<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  note_lock();
  return next(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
  static const auto next = next_definition<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  note_lock();
  return next(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) noexcept {
  static const auto next =
      next_definition<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
  note_lock();
  return next(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
  static const auto next = next_definition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  note_lock();
  return next(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
  static const auto next = next_definition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  note_lock();
  return next(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) noexcept {
  static const auto next = next_definition<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
  note_lock();
  return next(l);
}
int sem_wait(sem_t* s) {
  static const auto next = next_definition<int (*)(sem_t*)>("sem_wait");
  note_lock();
  return next(s);
}
}  // extern "C"

void* operator new(std::size_t size) {
  note_allocation();
  void* p = __libc_malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  note_allocation();
  void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note_allocation();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }

// ---- driving the plug-in ----------------------------------------------------------------------

namespace lv2_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// The tempo-sync ports of a host that has a transport: both channels synced, and a
/// time:Position (tempo, jumps, stops) written into the atom input before each run.
class TransportFeed {
 public:
  TransportFeed(PluginHost& host, const PluginLayout& layout) : map(host.uris()) {
    for (std::uint32_t c = 0; c < 2; ++c) {
      host.connect(layout.sync_port(c), &sync[c]);
      host.connect(layout.effective_rate_port(c), &effective[c]);
    }
    host.connect(layout.transport_port(), atoms.data());
    lv2_atom_forge_init(&forge, map.get());
    position = map.map(LV2_TIME__Position);
    bar = map.map(LV2_TIME__bar);
    bar_beat = map.map(LV2_TIME__barBeat);
    bpm = map.map(LV2_TIME__beatsPerMinute);
    speed = map.map(LV2_TIME__speed);
  }
  /// Writes the transport for run k: no allocation, no system call.
  void feed(int k, std::uint32_t frames) {
    sync[0] = static_cast<float>(k % 19);
    sync[1] = static_cast<float>((k * 7) % 19);
    lv2_atom_forge_set_buffer(&forge, atoms.data(), sizeof(atoms));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (std::uint32_t at : {0u, frames / 2}) {
      if (at >= frames && at > 0) continue;
      lv2_atom_forge_frame_time(&forge, at);
      LV2_Atom_Forge_Frame object;
      lv2_atom_forge_object(&forge, &object, 0, position);
      lv2_atom_forge_key(&forge, bar);
      lv2_atom_forge_long(&forge, k % 5);
      lv2_atom_forge_key(&forge, bar_beat);
      lv2_atom_forge_float(&forge, static_cast<float>(k % 4) * 0.37f);
      lv2_atom_forge_key(&forge, bpm);
      lv2_atom_forge_float(&forge, (k % 11 == 3) ? kNaN : 60.0f + static_cast<float>(k % 6) * 37.0f);
      lv2_atom_forge_key(&forge, speed);
      lv2_atom_forge_float(&forge, (k % 7 == 2) ? 0.0f : 1.0f);
      lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
  }

 private:
  UridMap& map;
  float sync[2] = {0.0f, 0.0f};
  float effective[2] = {0.0f, 0.0f};
  alignas(8) std::array<std::uint8_t, 1024> atoms{};
  LV2_Atom_Forge forge{};
  LV2_URID position = 0, bar = 0, bar_beat = 0, bpm = 0, speed = 0;
};

/// Runs `runs` blocks of ragged lengths through `host`, changing control ports between them
/// (every effect type in turn, rates, levels, bypass on and off, now and then a NaN), with a
/// sine in the inputs, and with `transport` the tempo-sync settings and the host's transport.
/// Allocates nothing itself and makes no system call, so that it can run under seccomp
/// strict mode. Returns false when an output sample is not finite or not inside [-1, 1].
bool drive(PluginHost& host, std::uint32_t channels, int runs, TransportFeed* transport = nullptr) {
  constexpr std::uint32_t kFrames[] = {0, 1, 7, 64, 511, 4096, 5000, 3, 9000, 128};
  bool good = true;
  double phase = 0.0;
  for (int k = 0; k < runs; ++k) {
    const std::uint32_t frames = kFrames[static_cast<std::size_t>(k) % std::size(kFrames)];
    host.control(kZelkorParam_EffectTypeOne) = static_cast<float>(k % 12);
    host.control(kZelkorParam_EffectTypeTwo) = static_cast<float>((k * 5) % 12);
    host.control(kZelkorParam_RateOne) = static_cast<float>(k % 7);
    host.control(kZelkorParam_AmplitudeTwo) = static_cast<float>(k % 3) * 0.4f;
    host.control(kZelkorParam_FeedbackOne) = (k % 2 == 0) ? 0.8f : -0.8f;
    host.control(kZelkorParam_SplitFrequency) = 100.0f + static_cast<float>(k % 10) * 900.0f;
    host.control(kZelkorParam_DryLevelTwo) = static_cast<float>(-(k % 80));
    host.control(kZelkorParam_ModIndexTwo) = (k % 13 == 0) ? kNaN : static_cast<float>(k % 4);
    host.control(zelkor_lv2::kEnabledPort) = (k % 9 == 4) ? 0.0f : 1.0f;
    for (std::uint32_t c = 0; c < channels; ++c) {
      float* in = host.input_buffer(c);
      for (std::uint32_t i = 0; i < frames; ++i) {
        in[i] = static_cast<float>(0.7 * std::sin(phase + 0.031 * i + c));
      }
    }
    phase += 0.031 * frames;
    if (transport != nullptr) transport->feed(k, frames);
    host.run_on_port_buffers(frames);
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* out = host.output_buffer(c);
      for (std::uint32_t i = 0; i < frames; ++i) {
        if (!(out[i] >= -1.0f && out[i] <= 1.0f)) good = false;
      }
    }
  }
  return good;
}

struct RealtimeCase {
  const PluginLayout* layout;
  double rate;
  HostOptions options;
};

std::string describe(const RealtimeCase& c) {
  return std::string(c.layout->channels == 1 ? "Mono" : "Stereo") + "_" +
         std::to_string(static_cast<int>(c.rate)) + "Hz" +
         (c.options.max_block_length ? "_MaxBlock" + std::to_string(*c.options.max_block_length) : "");
}
void PrintTo(const RealtimeCase& c, std::ostream* os) { *os << describe(c); }
std::string case_name(const ::testing::TestParamInfo<RealtimeCase>& p) { return describe(p.param); }

class Lv2Realtime : public ::testing::TestWithParam<RealtimeCase> {};

TEST(Lv2RealtimeProbe, CountsAllocationsAndLocksMadeByAnyone) {
  allocations = 0;
  locks = 0;
  counting = true;
  void* volatile p = std::malloc(16);
  std::free(p);
  int* volatile q = new int(3);
  delete q;
  std::mutex m;
  m.lock();
  m.unlock();
  counting = false;
  EXPECT_GE(allocations.load(), 2);
  EXPECT_GE(locks.load(), 1);
}

TEST_P(Lv2Realtime, RunAllocatesNothingAndTakesNoLock) {
  const RealtimeCase& c = GetParam();
  PluginHost host(*c.layout, c.rate, c.options);
  ASSERT_TRUE(host.instantiated());
  for (int round = 0; round < 2; ++round) {
    allocations = 0;
    locks = 0;
    counting = true;
    const bool good = drive(host, c.layout->channels, 120);
    counting = false;
    EXPECT_TRUE(good);
    EXPECT_EQ(allocations.load(), 0) << "round " << round;
    EXPECT_EQ(locks.load(), 0) << "round " << round;
    host.reactivate();  // not real-time; the next round starts with all values pending again
  }
}

TEST_P(Lv2Realtime, TempoSyncAllocatesNothingAndTakesNoLock) {
  const RealtimeCase& c = GetParam();
  if (!c.options.max_block_length) GTEST_SKIP() << "a host without a URID map sends no transport";
  PluginHost host(*c.layout, c.rate, c.options);
  ASSERT_TRUE(host.instantiated());
  TransportFeed transport(host, *c.layout);
  allocations = 0;
  locks = 0;
  counting = true;
  const bool good = drive(host, c.layout->channels, 240, &transport);
  counting = false;
  EXPECT_TRUE(good);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(locks.load(), 0);
}

TEST_P(Lv2Realtime, RunMakesNoSystemCallUnderSeccompStrictMode) {
  const RealtimeCase& c = GetParam();
  PluginHost host(*c.layout, c.rate, c.options);
  ASSERT_TRUE(host.instantiated());
  // A host with a URID map also sends its transport; the sync ports are connected up front.
  std::optional<TransportFeed> transport;
  if (c.options.max_block_length) transport.emplace(host, *c.layout);
  std::fflush(nullptr);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) _exit(2);
    // From here on, any system call other than read, write, exit and sigreturn kills us.
    bool good = drive(host, c.layout->channels, 120);
    if (transport) good = drive(host, c.layout->channels, 120, &*transport) && good;
    syscall(SYS_exit, good ? 0 : 3);
  }

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "seccomp strict mode is not available here";
  }
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "run() made a system call (the kernel killed the process under seccomp strict mode)";
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: output outside [-1, 1] or not finite";
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, Lv2Realtime,
    ::testing::Values(RealtimeCase{&zelkor_lv2::kMono, 44100.0, {}},
                      RealtimeCase{&zelkor_lv2::kStereo, 48000.0, {}},
                      RealtimeCase{&zelkor_lv2::kMono, 96000.0, HostOptions::with_max_block(256)},
                      RealtimeCase{&zelkor_lv2::kStereo, 8000.0, HostOptions::with_max_block(1000)}),
    case_name);

}  // namespace
}  // namespace lv2_test
