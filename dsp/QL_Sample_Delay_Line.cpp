/*
 * Allocates mono and stereo delay lines at a fixed capacity and changes their working length
 * within it, without reallocating. Both set_length methods share one helper, so they follow the
 * same limits.
 */
#include "dsp/QL_Sample_Delay_Line.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Hands n back so that the check can sit in a member initialiser.
std::uint32_t checked_capacity(std::uint32_t n) {
  if (n == 0) throw std::invalid_argument("sample delay line: capacity must be at least 1 sample");
  return n;
}

// The length is kept in [1, capacity] and the write position inside the length, so that
// writes and reads stay inside the array after any set_length.
void apply_length(std::uint32_t n, std::uint32_t capacity, std::uint32_t& length,
                  std::uint32_t& write_index) noexcept {
  if (n == length) return;
  // With capacity 100, a request for 0 gives 1 and one for 150 gives 100.
  length = n > capacity ? capacity : (n < 1 ? 1 : n);
  // Shortening to 50 moves a write position of 80 to 0, while 30 stays.
  if (write_index >= length) write_index = 0;
}

}  // namespace

QL_Sample_Delay_Line_Mono::QL_Sample_Delay_Line_Mono(std::uint32_t n)
    : capacity(checked_capacity(n)), length(n), samples(std::make_unique<double[]>(n)) {}

QL_Sample_Delay_Line_Mono::~QL_Sample_Delay_Line_Mono() = default;

void QL_Sample_Delay_Line_Mono::set_length(std::uint32_t n) noexcept {
  apply_length(n, capacity, length, write_index);
}

// Clears the whole capacity, so lengthening the line later uncovers no old samples.
void QL_Sample_Delay_Line_Mono::clear() noexcept { std::fill_n(samples.get(), capacity, 0.0); }

QL_Sample_Delay_Line_Stereo::QL_Sample_Delay_Line_Stereo(std::uint32_t n)
    : capacity(checked_capacity(n)),
      length(n),
      samples_left(std::make_unique<double[]>(n)),
      samples_right(std::make_unique<double[]>(n)) {}

QL_Sample_Delay_Line_Stereo::~QL_Sample_Delay_Line_Stereo() = default;

void QL_Sample_Delay_Line_Stereo::set_length(std::uint32_t n) noexcept {
  apply_length(n, capacity, length, write_index);
}

void QL_Sample_Delay_Line_Stereo::clear() noexcept {
  std::fill_n(samples_left.get(), capacity, 0.0);
  std::fill_n(samples_right.get(), capacity, 0.0);
}
