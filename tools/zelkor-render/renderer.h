// One render of an audio file through the unit, in two steps. Preparing checks everything
// that can be checked before a sample is written: the input opens and has a channel count
// and sample rate the unit accepts, the output is not the input, the output format can be
// written, and the unit takes the stream format, the block size and the parameter values.
// Running initialises the unit, lets the parameter events it posts reach it, renders into a
// temporary file beside the output and renames that into place only when all went well.
//
// Everything runs on the calling thread: the unit's parameter listener is made on the run
// loop of the thread that initialises it, which is this one, and it is pumped here.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "audio_files.h"
#include "parameter_table.h"
#include "unit_host.h"

namespace zelkor_render {

struct RenderRequest {
  std::filesystem::path input;
  std::filesystem::path output;
  std::uint32_t block_size = 512;        ///< frames per render call, 1 to 8192
  std::optional<double> tail_seconds;    ///< the unit's tail time when not given
  std::optional<SampleFormat> sample_format;  ///< the input's when not given
  ParameterValues values;                ///< one per parameter of the table
  /// Renders the frames an input cut short holds, instead of refusing it.
  bool allow_truncated = false;
};

/// Called during the render with the frames written so far and the frames expected in all.
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

/// True when `a` and `b` name the same file: the same inode when both exist, the same
/// absolute path otherwise.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

/// Asks a running render to stop at the end of the current block (callable from a signal
/// handler); the render then fails and writes nothing.
void request_stop() noexcept;

class RenderJob {
 public:
  /// Checks the request and sets the unit up; throws a RenderError before anything is
  /// written. `unit` must be freshly opened and uninitialised, and outlive the job.
  RenderJob(UnitInstance& unit, const ParameterTable& table, RenderRequest request);
  ~RenderJob();
  RenderJob(const RenderJob&) = delete;
  RenderJob& operator=(const RenderJob&) = delete;

  int channels() const noexcept;
  int sample_rate() const noexcept;
  /// The frames the input announces and the frames of tail after it.
  std::int64_t input_frames() const noexcept;
  /// The frames the input's header promises, when it states a number.
  std::optional<std::int64_t> promised_frames() const noexcept;
  std::int64_t tail_frames() const noexcept { return tail; }
  int output_format() const noexcept { return format; }

  /// Renders and writes the output; a RenderError leaves the output as it was. An input
  /// that ends before the frames its header promises is a processing error unless the
  /// request allows it. Returns the frames of input rendered (without the tail).
  std::int64_t run(const ProgressCallback& progress = {});

 private:
  UnitInstance& unit;
  RenderRequest request;
  std::unique_ptr<SoundFileReader> reader;
  std::int64_t tail = 0;
  int format = 0;
};

}  // namespace zelkor_render
