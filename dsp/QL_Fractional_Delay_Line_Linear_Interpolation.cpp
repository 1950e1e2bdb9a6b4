/*
 * Sizes, allocates and clears the ring storage behind the mono and stereo delay lines. Each
 * constructor turns a rate and a maximum delay into a capacity, a zeroed array and an upper read
 * limit. Each reset either rebuilds these for a new rate or zeroes the used part of the present
 * array, then starts writing at position 0 again.
 */
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ql_detail {

std::uint32_t Delay_Line_Geometry::capacity_for(double rate, double max_delay) {
  constexpr double kMaxSize = 268435456.0;  // 2^28 samples: 4 GiB of history per channel
  // The negated comparison refuses NaN along with zero and negative values, since NaN > 0.0 is
  // false.
  if (!(rate > 0.0) || !std::isfinite(rate)) {
    throw std::invalid_argument("delay line: sample rate must be a positive finite number, got " +
                                std::to_string(rate));
  }
  if (!(max_delay > 0.0) || !std::isfinite(max_delay)) {
    throw std::invalid_argument(
        "delay line: maximum delay must be a positive finite number of seconds, got " +
        std::to_string(max_delay));
  }
  // Rounds up so that a part of a sample still gets a whole slot: 44100 Hz x 0.0001 s is 4.41,
  // which gives 5.
  const double samples = std::ceil(rate * max_delay);
  // Reads use t from 1 to just below the size, so a size of 1 would leave them no valid range. A
  // product that overflowed to infinity fails the upper test, which keeps the cast below in range.
  if (!(samples >= 2.0) || samples > kMaxSize) {
    throw std::invalid_argument("delay line: " + std::to_string(rate) + " Hz x " +
                                std::to_string(max_delay) +
                                " s must hold between 2 and 268435456 samples");
  }
  return static_cast<std::uint32_t>(samples);
}

double Delay_Line_Geometry::max_read_samples(std::uint32_t size) noexcept {
  // With size 4 and write position 0, t just below 4 floors to 3, so the read uses indices 1 and
  // 0. A t of exactly 4 would give index 0 and an older neighbour before the array.
  return std::nextafter(static_cast<double>(size), 0.0);
}

std::unique_ptr<double[]> Delay_Line_Geometry::mirrored_array(std::uint32_t size,
                                                              std::uint32_t channels) {
  return std::make_unique<double[]>(2 * static_cast<std::size_t>(size) * channels);
}

void Delay_Line_Geometry::clear_written(double* samples, std::uint32_t size,
                                        std::uint32_t channels, std::uint32_t write_index,
                                        bool wrapped) noexcept {
  const std::size_t copy = static_cast<std::size_t>(size) * channels;
  if (wrapped) {
    std::fill_n(samples, 2 * copy, 0.0);
    return;
  }
  // Example: size 4, two channels, write position 3 clears 6 doubles from offset 0 and 6 from
  // offset 8.
  const std::size_t written = static_cast<std::size_t>(write_index) * channels;
  std::fill_n(samples, written, 0.0);
  std::fill_n(samples + copy, written, 0.0);
}

}  // namespace ql_detail

using ql_detail::Delay_Line_Geometry;

// ----------------------------------------------------------------------------------------------
// Mono

QL_Fractional_Delay_Line_Linear_Interpolation_Mono::
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono(double rate, double max_delay)
    : sample_rate(rate),
      sample_period(1.0 / rate),
      max_delay_time(max_delay),
      size(Delay_Line_Geometry::capacity_for(rate, max_delay)),
      samples(Delay_Line_Geometry::mirrored_array(size, 1)),
      max_read_samples(Delay_Line_Geometry::max_read_samples(size)) {}

QL_Fractional_Delay_Line_Linear_Interpolation_Mono::
    ~QL_Fractional_Delay_Line_Linear_Interpolation_Mono() = default;

void QL_Fractional_Delay_Line_Linear_Interpolation_Mono::reset(double rate) {
  if (rate != sample_rate) {
    // Build the new array first so that a failure leaves the line as it was.
    const std::uint32_t new_size = Delay_Line_Geometry::capacity_for(rate, max_delay_time);
    samples = Delay_Line_Geometry::mirrored_array(new_size, 1);
    sample_rate = rate;
    sample_period = 1.0 / rate;
    size = new_size;
    max_read_samples = Delay_Line_Geometry::max_read_samples(size);
  } else {
    // Must run before write_index and wrapped are reset below, because they tell how much of the
    // array to zero.
    Delay_Line_Geometry::clear_written(samples.get(), size, 1, write_index, wrapped);
  }
  write_index = 0;
  wrapped = false;
}

// ----------------------------------------------------------------------------------------------
// Stereo

QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::
    QL_Fractional_Delay_Line_Linear_Interpolation_Stereo(double rate, double max_delay)
    : sample_rate(rate),
      sample_period(1.0 / rate),
      max_delay_time(max_delay),
      size(Delay_Line_Geometry::capacity_for(rate, max_delay)),
      samples(Delay_Line_Geometry::mirrored_array(size, 2)),
      max_read_samples(Delay_Line_Geometry::max_read_samples(size)) {}

QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::
    ~QL_Fractional_Delay_Line_Linear_Interpolation_Stereo() = default;

void QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::reset(double rate) {
  if (rate != sample_rate) {
    // This call and the allocation after it can throw, so both come before any member is changed.
    const std::uint32_t new_size = Delay_Line_Geometry::capacity_for(rate, max_delay_time);
    samples = Delay_Line_Geometry::mirrored_array(new_size, 2);
    sample_rate = rate;
    sample_period = 1.0 / rate;
    size = new_size;
    max_read_samples = Delay_Line_Geometry::max_read_samples(size);
  } else {
    Delay_Line_Geometry::clear_written(samples.get(), size, 2, write_index, wrapped);
  }
  write_index = 0;
  wrapped = false;
}
