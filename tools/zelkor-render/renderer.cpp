#include "renderer.h"

#include <chrono>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio_unit/RunLoop.h"
#include "render_error.h"
#include "render_options.h"

namespace zelkor_render {

namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "request_stop runs in a signal handler");

// How long the renderer waits for the parameter events the unit posts at Initialize. They
// fall due a few milliseconds after posting and the wait ends as soon as they have run; this
// is only a bound for a unit that misbehaves, so it is far longer than a busy machine can
// keep the renderer from running them.
constexpr auto kEventDeliveryTimeout = std::chrono::seconds(60);

// The sample rates the unit's stream formats accept, for the message when it refuses one.
constexpr const char* kSupportedRatesText = "8000 to 384000 Hz";

void check(OSStatus status, const std::string& what) {
  if (status != noErr) throw processing_error(describe_status(what, status));
}

std::string channel_configurations_text(const std::vector<AUChannelInfo>& configurations) {
  std::string text;
  for (std::size_t i = 0; i < configurations.size(); ++i) {
    const AUChannelInfo& c = configurations[i];
    const std::string kind = c.inChannels == 1 && c.outChannels == 1   ? "mono "
                             : c.inChannels == 2 && c.outChannels == 2 ? "stereo "
                                                                       : "";
    if (i > 0) text += i + 1 == configurations.size() ? " and " : ", ";
    text += kind + "(" + std::to_string(c.inChannels) + " in, " + std::to_string(c.outChannels) +
            " out)";
  }
  return text;
}

bool supports_channels(const std::vector<AUChannelInfo>& configurations, int channels) {
  for (const AUChannelInfo& c : configurations) {
    if (c.inChannels == channels && c.outChannels == channels) return true;
  }
  return false;
}

/// Input and output buffers of one block, one non-interleaved float buffer per channel.
class BlockBuffers {
 public:
  BlockBuffers(std::uint32_t channels, std::uint32_t frames)
      : channel_count(channels),
        interleaved(static_cast<std::size_t>(channels) * frames),
        input(static_cast<std::size_t>(channels) * frames),
        output(static_cast<std::size_t>(channels) * frames) {
    input_list.mNumberBuffers = channels;
    output_list.mNumberBuffers = channels;
  }

  float* interleaved_data() noexcept { return interleaved.data(); }

  /// Spreads `frames` interleaved frames over the per-channel input buffers.
  void split(std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < channel_count; ++c) {
        input[c * capacity() + i] = interleaved[i * channel_count + c];
      }
    }
  }

  /// Fills the per-channel input buffers with `frames` frames of silence.
  void silence(std::size_t frames) noexcept {
    for (std::uint32_t c = 0; c < channel_count; ++c) {
      std::fill_n(input.begin() + static_cast<std::ptrdiff_t>(c * capacity()), frames, 0.0f);
    }
  }

  /// Weaves `frames` frames of the per-channel output buffers into the interleaved buffer.
  void join(std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < channel_count; ++c) {
        interleaved[i * channel_count + c] = output[c * capacity() + i];
      }
    }
  }

  /// Renders `frames` frames of the input buffers into the output buffers.
  void process(AudioUnit unit, std::uint32_t frames, double sample_time) {
    const std::uint32_t bytes = frames * static_cast<std::uint32_t>(sizeof(float));
    for (std::uint32_t c = 0; c < channel_count; ++c) {
      input_list.mBuffers[c] = AudioBuffer{1, bytes, input.data() + c * capacity()};
      output_list.mBuffers[c] = AudioBuffer{1, bytes, output.data() + c * capacity()};
    }
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timestamp;
    timestamp.mSampleTime = sample_time;
    check(AudioUnitProcess(unit, &flags, &timestamp, frames, &input_list, &output_list),
          "the unit failed to render");
  }

 private:
  std::size_t capacity() const noexcept { return interleaved.size() / channel_count; }

  std::uint32_t channel_count;
  std::vector<float> interleaved;
  std::vector<float> input;   // channel after channel, capacity() frames each
  std::vector<float> output;
  AudioBufferList input_list;
  AudioBufferList output_list;
};

RenderError truncated_input(const std::filesystem::path& input, std::int64_t promised,
                            std::int64_t held, const std::string& reason) {
  return processing_error(truncation_text(input, promised, held) +
                          (reason.empty() ? "" : " (libsndfile: " + reason + ")") +
                          "; nothing was written (--allow-truncated renders the frames it "
                          "holds)");
}

}  // namespace

void request_stop() noexcept { stop_requested.store(true); }

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    const bool same = std::filesystem::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return x == y;
}

RenderJob::RenderJob(UnitInstance& unit_instance, const ParameterTable& table,
                     RenderRequest render_request)
    : unit(unit_instance), request(std::move(render_request)) {
  if (request.block_size < 1 || request.block_size > kLargestBlockSize) {
    throw usage_error("--block-size takes a whole number of frames from 1 to " +
                      std::to_string(kLargestBlockSize) + " (got " +
                      std::to_string(request.block_size) + ")");
  }
  if (request.values.size() != table.size()) {
    throw processing_error("internal error: " + std::to_string(request.values.size()) +
                           " parameter values for " + std::to_string(table.size()) + " parameters");
  }

  reader = std::make_unique<SoundFileReader>(request.input);
  const int channels = reader->channels();
  const std::vector<AUChannelInfo> configurations = unit.channel_configurations();
  if (!supports_channels(configurations, channels)) {
    throw processing_error(request.input.string() + " has " + std::to_string(channels) +
                           " channels; the unit supports " +
                           channel_configurations_text(configurations));
  }

  // libsndfile opens a WAV or AIFF file whose data runs past its end with the length it
  // holds; the header's own count tells the cut.
  const std::optional<std::int64_t> promised = reader->promised_frames();
  if (promised && *promised > reader->frames() && !request.allow_truncated) {
    throw truncated_input(request.input, *promised, reader->frames(), "");
  }

  std::error_code ec;
  if (std::filesystem::is_directory(request.output, ec)) {
    throw usage_error("OUTPUT " + request.output.string() + " is a folder; give a file name");
  }
  if (same_file(request.input, request.output)) {
    throw usage_error("OUTPUT " + request.output.string() +
                      " is the input file; the renderer never writes over its input");
  }

  format = output_file_format(reader->format(), request.sample_format, channels,
                              reader->sample_rate());
  check_output_name(request.output, format);

  AudioStreamBasicDescription stream;
  stream.mSampleRate = static_cast<double>(reader->sample_rate());
  stream.mChannelsPerFrame = static_cast<std::uint32_t>(channels);
  stream.mNonInterleaved = true;
  for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    const OSStatus status = AudioUnitSetProperty(unit.get(), kAudioUnitProperty_StreamFormat,
                                                 scope, 0, &stream, sizeof(stream));
    if (status == kAudioUnitErr_FormatNotSupported) {
      throw processing_error(request.input.string() + ": sample rate " +
                             std::to_string(reader->sample_rate()) + " Hz is not supported (" +
                             kSupportedRatesText + ")");
    }
    check(status, "the unit refused the stream format");
  }
  const std::uint32_t block = request.block_size;
  check(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                             kAudioUnitScope_Global, 0, &block, sizeof(block)),
        "the unit refused a block size of " + std::to_string(block) + " frames");

  // The values go into the unit's store now; the unit hands them to its signal path through
  // the events it posts at Initialize.
  unit.restore_values(table.as_id_values(request.values));

  const double seconds = request.tail_seconds ? *request.tail_seconds : unit.tail_time_seconds();
  tail = zelkor_render::tail_frames(seconds, static_cast<double>(reader->sample_rate()));
}

RenderJob::~RenderJob() = default;

int RenderJob::channels() const noexcept { return reader->channels(); }
int RenderJob::sample_rate() const noexcept { return reader->sample_rate(); }
std::int64_t RenderJob::input_frames() const noexcept { return reader->frames(); }
std::optional<std::int64_t> RenderJob::promised_frames() const noexcept {
  return reader->promised_frames();
}

std::int64_t RenderJob::run(const ProgressCallback& progress) {
  SoundFileWriter writer(request.output, format, reader->channels(), reader->sample_rate());

  check(AudioUnitInitialize(unit.get()), "the unit could not be initialised");
  // Initialize posted one event per parameter to this thread's run loop; once they have run,
  // the unit's signal path holds every value before the first block.
  RunLoop::current()->run_until_idle(kEventDeliveryTimeout);
  if (!RunLoop::current()->idle()) {
    throw processing_error("the unit's parameter events did not arrive within 60 s");
  }

  const auto channels = static_cast<std::uint32_t>(reader->channels());
  const std::uint32_t block = request.block_size;
  BlockBuffers buffers(channels, block);
  const std::int64_t expected = reader->frames() + tail;
  std::int64_t done = 0;

  const auto finish_block = [&](std::uint32_t frames) {
    buffers.process(unit.get(), frames, static_cast<double>(done));
    buffers.join(frames);
    writer.write(buffers.interleaved_data(), frames);
    done += frames;
    if (stop_requested.load()) throw processing_error("interrupted; nothing was written");
    if (progress) progress(done, expected);
  };

  for (;;) {
    const std::size_t got = reader->read(buffers.interleaved_data(), block);
    if (got == 0) break;
    buffers.split(got);
    finish_block(static_cast<std::uint32_t>(got));
  }
  // A read that ends before the announced length: a file cut (or damaged) in the middle of
  // its data, found only by decoding (FLAC), or a file that shrank during the render.
  const std::int64_t rendered = reader->frames_read();
  if (rendered < reader->frames()) {
    if (!request.allow_truncated) {
      throw truncated_input(request.input, reader->frames(), rendered, reader->failure());
    }
  } else if (!reader->failure().empty()) {
    throw processing_error("cannot read " + request.input.string() + ": " + reader->failure());
  }
  for (std::int64_t left = tail; left > 0;) {
    const auto frames = static_cast<std::uint32_t>(std::min<std::int64_t>(left, block));
    buffers.silence(frames);
    finish_block(frames);
    left -= frames;
  }

  AudioUnitUninitialize(unit.get());
  writer.commit();
  return rendered;
}

}  // namespace zelkor_render
