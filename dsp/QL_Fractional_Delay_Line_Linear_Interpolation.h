// Fractional delay lines with linear interpolation, sized and read in seconds.
//
// Every sample is stored twice, at its ring position and `size` places further on, so a read
// finds its two neighbours at consecutive positions and never wraps its index. The
// interpolation takes the first difference of those two neighbours, the newer minus the
// older, exactly the difference of the input at the time the newer one was written:
//   out = w * (samples[i] - samples[i - 1]) + samples[i - 1],  w = 1 - frac(t),  t = rate * delay.
// Written first and read afterwards, a delay D returns the input rate * D - 1 samples back:
// D = 1 / rate is the sample just written. The stereo line interleaves its two channels, so a
// read finds all four samples it needs side by side.
//
// Reads are clamped into the valid range 1 <= t < size, so no delay, however large, small or
// NaN, touches memory outside the arrays. Construction and a reset with a new rate allocate;
// write and read never do. A reset clears only what was written since the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ql_detail {

/// Storage and index arithmetic shared by the mono and stereo lines.
struct Delay_Line_Geometry {
  /// Capacity in samples for `rate` (samples per second) and `max_delay` (seconds):
  /// ceil(rate * max_delay). Throws std::invalid_argument unless both are positive and finite
  /// and the line holds at least 2 and at most 2^28 samples.
  static std::uint32_t capacity_for(double rate, double max_delay);
  /// The largest t a read may use: the double just below `size`.
  static double max_read_samples(std::uint32_t size) noexcept;
  /// Zero-filled array of 2 * size frames of `channels` doubles.
  static std::unique_ptr<double[]> mirrored_array(std::uint32_t size, std::uint32_t channels);
  /// Zeroes what a line written from position 0 up to `write_index` (or, when `wrapped`, all
  /// the way round) holds, in both copies; the rest is still zero.
  static void clear_written(double* samples, std::uint32_t size, std::uint32_t channels,
                            std::uint32_t write_index, bool wrapped) noexcept;

  /// Where a read at `delay` seconds interpolates: `index` of the newer neighbour (the older
  /// one sits at index - 1) and the weight w = (n - t) + 1 = 1 - frac(t).
  struct Read_Point {
    std::uint32_t index;
    double weight;
  };
  static Read_Point locate(double sample_rate, double delay, double max_read_samples,
                           std::uint32_t size, std::uint32_t write_index) noexcept {
    double t = sample_rate * delay;
    // Strict comparisons, so that each is one max or min instruction: at the bound either
    // choice is the same value. The first also catches NaN.
    t = t > 1.0 ? t : 1.0;
    t = t < max_read_samples ? t : max_read_samples;
    const auto n = static_cast<std::uint32_t>(t);  // floor, since t is positive
    return {size + write_index - n, (static_cast<double>(n) - t) + 1.0};
  }
};

/// A line's write and read for a run of frames with the line's state held in the cursor (in
/// registers, where a loop keeps it), through the line's own write and read routines;
/// finish() hands the write position back to the line. Nothing else may use the line until
/// then. `Line` is the mono or the stereo line; the samples are one or two doubles a frame.
template <class Line>
class Delay_Line_Cursor {
 public:
  explicit Delay_Line_Cursor(Line& line) noexcept
      : owner(line),
        samples(line.samples.get()),
        sample_rate(line.sample_rate),
        max_read_samples(line.max_read_samples),
        size(line.size),
        write_index(line.write_index),
        wrapped(line.wrapped) {}
  template <class... Frame>
  void write(Frame... frame) noexcept {
    Line::write_into(samples, size, write_index, wrapped, frame...);
  }
  template <class... Outputs>
  void read(double delay, Outputs... outputs) const noexcept {
    Line::read_from(samples, size, write_index, sample_rate, max_read_samples, delay, outputs...);
  }
  void finish() noexcept {
    owner.write_index = write_index;
    owner.wrapped = wrapped;
  }

 private:
  Line& owner;
  double* samples;
  double sample_rate;
  double max_read_samples;
  std::uint32_t size;
  std::uint32_t write_index;
  bool wrapped;
};

}  // namespace ql_detail

class QL_Fractional_Delay_Line_Linear_Interpolation_Mono {
 public:
  /// `rate` in samples per second, `max_delay` in seconds (fixed for the life of the line).
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono(double rate, double max_delay);
  virtual ~QL_Fractional_Delay_Line_Linear_Interpolation_Mono();

  /// Appends one sample.
  void write(double x) noexcept { write_into(samples.get(), size, write_index, wrapped, x); }

  /// Reads the line `delay` seconds back into `*output`; the line is unchanged.
  void read(double delay, double* output) const noexcept {
    read_from(samples.get(), size, write_index, sample_rate, max_read_samples, delay, output);
  }

  /// write and read for a run of frames with the line's state in locals.
  using Cursor = ql_detail::Delay_Line_Cursor<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>;

  /// Empties the line; a new `rate` (samples per second) also resizes it, keeping the maximum
  /// delay in seconds. On an invalid rate or a failed allocation it throws and is unchanged.
  void reset(double rate);

  double get_sample_rate() const noexcept { return sample_rate; }
  double get_max_delay_time() const noexcept { return max_delay_time; }
  std::uint32_t get_size() const noexcept { return size; }

 private:
  friend Cursor;
  static void write_into(double* samples, std::uint32_t size, std::uint32_t& write_index,
                         bool& wrapped, double x) noexcept {
    samples[write_index] = x;
    samples[write_index + size] = x;
    if (++write_index == size) {
      write_index = 0;
      wrapped = true;
    }
  }
  static void read_from(const double* samples, std::uint32_t size, std::uint32_t write_index,
                        double sample_rate, double max_read_samples, double delay,
                        double* output) noexcept {
    const auto [i, w] = ql_detail::Delay_Line_Geometry::locate(sample_rate, delay, max_read_samples,
                                                               size, write_index);
    const double older = samples[i - 1];
    *output = w * (samples[i] - older) + older;
  }

  double sample_rate;
  double sample_period;
  double max_delay_time;
  std::uint32_t size;
  std::unique_ptr<double[]> samples;  // 2 * size, mirrored
  std::uint32_t write_index = 0;
  bool wrapped = false;  // written all the way round since the last reset
  double max_read_samples;
};

class QL_Fractional_Delay_Line_Linear_Interpolation_Stereo {
 public:
  /// `rate` in samples per second, `max_delay` in seconds (fixed for the life of the line).
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo(double rate, double max_delay);
  virtual ~QL_Fractional_Delay_Line_Linear_Interpolation_Stereo();

  /// Appends one frame; both channels share one write position.
  void write(double left, double right) noexcept {
    write_into(samples.get(), size, write_index, wrapped, left, right);
  }

  /// Reads both channels `delay` seconds back.
  void read(double delay, double* left, double* right) const noexcept {
    read_from(samples.get(), size, write_index, sample_rate, max_read_samples, delay, left, right);
  }

  /// As the mono line's cursor, for both channels.
  using Cursor = ql_detail::Delay_Line_Cursor<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>;

  /// As the mono line's reset, for both channels.
  void reset(double rate);

  double get_sample_rate() const noexcept { return sample_rate; }
  double get_max_delay_time() const noexcept { return max_delay_time; }
  std::uint32_t get_size() const noexcept { return size; }

 private:
  friend Cursor;
  static void write_into(double* samples, std::uint32_t size, std::uint32_t& write_index,
                         bool& wrapped, double left, double right) noexcept {
    double* const here = samples + 2 * static_cast<std::size_t>(write_index);
    double* const mirror = here + 2 * static_cast<std::size_t>(size);
    here[0] = left;
    here[1] = right;
    mirror[0] = left;
    mirror[1] = right;
    if (++write_index == size) {
      write_index = 0;
      wrapped = true;
    }
  }
  static void read_from(const double* samples, std::uint32_t size, std::uint32_t write_index,
                        double sample_rate, double max_read_samples, double delay, double* left,
                        double* right) noexcept {
    const auto [i, w] = ql_detail::Delay_Line_Geometry::locate(sample_rate, delay,
                                                                max_read_samples, size, write_index);
    // Left and right side by side: each lane does the mono line's operations.
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    const double* const at = samples + 2 * (static_cast<std::size_t>(i) - 1);
    Pair older;
    Pair newer;
    __builtin_memcpy(&older, at, sizeof older);
    __builtin_memcpy(&newer, at + 2, sizeof newer);
    const Pair y = Pair{w, w} * (newer - older) + older;
    *left = y[0];
    *right = y[1];
  }

  double sample_rate;
  double sample_period;
  double max_delay_time;
  std::uint32_t size;
  std::unique_ptr<double[]> samples;  // 2 * size frames, mirrored, left then right
  std::uint32_t write_index = 0;
  bool wrapped = false;
  double max_read_samples;
};
