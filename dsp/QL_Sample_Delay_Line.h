// Whole-sample delay lines: small ring buffers read a whole number of writes back.
// Not used by the effects; part of the library for owners that need an integer delay.
#pragma once

#include <cstdint>
#include <memory>

class QL_Sample_Delay_Line_Mono {
 public:
  /// `n` samples of capacity (at least 1; std::invalid_argument otherwise); the delay
  /// length starts at the capacity.
  explicit QL_Sample_Delay_Line_Mono(std::uint32_t n);
  virtual ~QL_Sample_Delay_Line_Mono();

  void write(double x) noexcept {
    samples[write_index] = x;
    if (++write_index >= length) write_index = 0;
  }
  /// Delay length in samples, limited to [1, capacity].
  void set_length(std::uint32_t n) noexcept;
  /// The sample written `n` writes ago (the last write counts as 1); n is limited to
  /// [1, length].
  double read(std::uint32_t n) const noexcept { return samples[index_of(n)]; }
  /// As read, through `*output`, but 0.0 when n is 0 or greater than the length.
  void read_guarded(std::uint32_t n, double* output) const noexcept {
    *output = (n == 0 || n > length) ? 0.0 : samples[index_of(n)];
  }
  /// The sample written `length` writes ago, which the next write overwrites.
  double read_oldest() const noexcept { return samples[write_index]; }
  /// Zeroes every sample; the write position stays.
  void clear() noexcept;

  std::uint32_t get_capacity() const noexcept { return capacity; }
  std::uint32_t get_length() const noexcept { return length; }

 private:
  std::uint32_t index_of(std::uint32_t n) const noexcept {
    n = n < 1 ? 1 : (n > length ? length : n);
    std::uint32_t index = length + write_index - n;
    if (index >= length) index -= length;
    return index;
  }

  std::uint32_t capacity;
  std::uint32_t length;
  std::uint32_t write_index = 0;
  std::unique_ptr<double[]> samples;
};

class QL_Sample_Delay_Line_Stereo {
 public:
  /// As the mono line, with one shared write position for left and right.
  explicit QL_Sample_Delay_Line_Stereo(std::uint32_t n);
  virtual ~QL_Sample_Delay_Line_Stereo();

  void write(double left, double right) noexcept {
    samples_left[write_index] = left;
    samples_right[write_index] = right;
    if (++write_index >= length) write_index = 0;
  }
  void set_length(std::uint32_t n) noexcept;
  void read(std::uint32_t n, double* left, double* right) const noexcept {
    const std::uint32_t i = index_of(n);
    *left = samples_left[i];
    *right = samples_right[i];
  }
  void read_guarded(std::uint32_t n, double* left, double* right) const noexcept {
    if (n == 0 || n > length) {
      *left = 0.0;
      *right = 0.0;
    } else {
      read(n, left, right);
    }
  }
  void read_oldest(double* left, double* right) const noexcept {
    *left = samples_left[write_index];
    *right = samples_right[write_index];
  }
  void clear() noexcept;

  std::uint32_t get_capacity() const noexcept { return capacity; }
  std::uint32_t get_length() const noexcept { return length; }

 private:
  std::uint32_t index_of(std::uint32_t n) const noexcept {
    n = n < 1 ? 1 : (n > length ? length : n);
    std::uint32_t index = length + write_index - n;
    if (index >= length) index -= length;
    return index;
  }

  std::uint32_t capacity;
  std::uint32_t length;
  std::uint32_t write_index = 0;
  std::unique_ptr<double[]> samples_left;
  std::unique_ptr<double[]> samples_right;
};
