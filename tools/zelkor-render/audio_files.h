// Audio files through libsndfile: reading whatever it reads (WAV, FLAC, AIFF, Ogg, ...) as
// 32-bit float frames, choosing the output's format (the input's container, with its own or
// a chosen sample format), and writing the output through an AtomicFile so that it appears
// whole or not at all.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"

namespace zelkor_render {

/// The output sample formats --format offers.
enum class SampleFormat { pcm16, pcm24, pcm32, float32, float64 };

/// "pcm16", "pcm24", "pcm32", "float", "double" as a SampleFormat; a usage error otherwise.
SampleFormat parse_sample_format(std::string_view text);
std::string_view sample_format_name(SampleFormat format);

/// libsndfile's name for the container of `format` ("WAV (Microsoft)").
std::string container_name(int format);
/// libsndfile's name for the sample encoding of `format` ("Signed 16 bit PCM").
std::string encoding_name(int format);

/// The libsndfile format of an output with `channels` and `sample_rate`: the container of
/// `input_format` with its encoding, or with `sample_format` when one is given. A usage error
/// when libsndfile cannot write that combination, naming the sample formats it can write.
int output_file_format(int input_format, std::optional<SampleFormat> sample_format, int channels,
                       int sample_rate);

/// Refuses (usage error) an OUTPUT whose extension names another container than `format`'s,
/// such as "out.flac" for a WAV output: the output keeps the input's container, so the name
/// would lie about the file. Unknown extensions and names without one are accepted.
void check_output_name(const std::filesystem::path& output, int format);

class SoundFileReader {
 public:
  /// Opens `path`; a processing error with libsndfile's reason when it cannot.
  explicit SoundFileReader(const std::filesystem::path& path);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  int channels() const noexcept { return info.channels; }
  int sample_rate() const noexcept { return info.samplerate; }
  /// The number of frames libsndfile will deliver: for WAV and AIFF what the file holds,
  /// for other containers what their header announces (the read may end earlier when the
  /// file is cut short or damaged).
  std::int64_t frames() const noexcept { return static_cast<std::int64_t>(info.frames); }
  /// The number of frames the file's header promises, when it states one: the data chunk's
  /// length of a WAV file in whole frames, the frame count of an AIFF file's COMM chunk,
  /// the announced length of other containers. Empty when the header leaves it open
  /// (a WAV data length of 0xFFFFFFFF, a stream of unknown length, a compressed WAV).
  std::optional<std::int64_t> promised_frames() const noexcept { return promised; }
  int format() const noexcept { return info.format; }

  /// Reads up to `frames` interleaved frames into `buffer`; returns how many were read, 0 at
  /// the end of the file and once a read has failed (failure() then says why).
  std::size_t read(float* buffer, std::size_t frames);
  /// Frames read so far.
  std::int64_t frames_read() const noexcept { return position; }
  /// libsndfile's reason when a read failed (a FLAC stream cut in the middle of a frame
  /// reads as "flac decoder lost sync"), empty while every read has succeeded.
  const std::string& failure() const noexcept { return failure_reason; }

 private:
  std::filesystem::path file_path;
  SF_INFO info{};
  SNDFILE* handle = nullptr;
  std::optional<std::int64_t> promised;
  std::int64_t position = 0;
  std::string failure_reason;
};

/// How much of a file's promised length it holds: `promised` frames announced, `held`
/// frames there (read or, for WAV and AIFF, found on opening). Names the file and both
/// counts.
std::string truncation_text(const std::filesystem::path& path, std::int64_t promised,
                            std::int64_t held);

/// An output file being written: it takes the destination's name only at commit().
class SoundFileWriter {
 public:
  /// Creates the temporary file beside `destination`; a processing error when it cannot.
  SoundFileWriter(const std::filesystem::path& destination, int format, int channels,
                  int sample_rate);
  /// Removes the temporary file unless commit() succeeded.
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  /// Writes `frames` interleaved frames; a processing error when the write fails.
  void write(const float* buffer, std::size_t frames);
  /// Finishes the file and renames it over the destination; a processing error on failure,
  /// after which the destination is as it was.
  void commit();

 private:
  void close_handle() noexcept;

  AtomicFile file;
  SNDFILE* handle = nullptr;
};

}  // namespace zelkor_render
