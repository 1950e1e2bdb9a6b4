/*
 * Opens audio files for reading and writing through libsndfile and decides which format an output
 * gets. One table links each SampleFormat to its --format word and its libsndfile subtype, and the
 * parsing, naming and format choice search it. The choice builds a format code from the input's
 * container bits plus an encoding and asks libsndfile whether it can be written. The reader
 * compares nothing itself: it records on opening what the header promises and counts the frames
 * delivered, so that its user can detect a cut. The writer encodes into an AtomicFile's
 * descriptor, and its commit() must close the libsndfile handle before the AtomicFile is
 * committed.
 */
#include "audio_files.h"

#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include "render_error.h"

namespace zelkor_render {

namespace {

struct SampleFormatName {
  SampleFormat format;
  std::string_view name;
  int subtype;
};

// The order of the rows is the order in which output_file_format() lists the choices in its error
// message. A new SampleFormat needs a row here, or subtype_of() and sample_format_name() return
// their fallbacks for it.
constexpr std::array<SampleFormatName, 5> kSampleFormats = {{
    {SampleFormat::pcm16, "pcm16", SF_FORMAT_PCM_16},
    {SampleFormat::pcm24, "pcm24", SF_FORMAT_PCM_24},
    {SampleFormat::pcm32, "pcm32", SF_FORMAT_PCM_32},
    {SampleFormat::float32, "float", SF_FORMAT_FLOAT},
    {SampleFormat::float64, "double", SF_FORMAT_DOUBLE},
}};

// Callers pass either the container bits or the encoding bits, not both: libsndfile looks up one
// kind of name per call, and a combined code would give the container's name.
std::string format_info_name(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  // A code libsndfile does not know yields the number as text, so that an error message can still
  // be built.
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, static_cast<int>(sizeof(info))) != 0 || info.name == nullptr) {
    return "format " + std::to_string(format);
  }
  return info.name;
}

int subtype_of(SampleFormat format) {
  for (const SampleFormatName& f : kSampleFormats) {
    if (f.format == format) return f.subtype;
  }
  return SF_FORMAT_PCM_16;
}

// Opens no file: sf_format_check() judges the format, channel count and rate together, so a
// container that takes the encoding in stereo may still be refused with more channels.
bool writable(int format, int channels, int sample_rate) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sample_rate;
  return sf_format_check(&info) != 0;
}

bool integer_encoding(int format) {
  // The default covers the PCM widths and also the companded and ADPCM encodings, so only the four
  // listed here go without clipping in SoundFileWriter.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
      return false;
    default:
      return true;
  }
}

/// Bytes per sample of the fixed-width encodings, 0 for the others (ADPCM, GSM ...), whose
/// data length does not say the frame count on its own.
int fixed_sample_bytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

/// The bytes of the first chunk called `id` (four characters), up to `limit` of them; empty
/// when the file has no such chunk or libsndfile cannot list its chunks.
std::optional<std::uint32_t> chunk_length(SNDFILE* handle, const char* id, std::uint8_t* bytes,
                                          std::uint32_t limit) {
  // Returns the chunk's length; the content is copied only when `bytes` is given, so the "data"
  // lookup passes null and its limit of 0 is not consulted.
  SF_CHUNK_INFO chunk{};
  std::memcpy(chunk.id, id, 4);
  // The id is four characters without a terminator, so its size has to be stated.
  chunk.id_size = 4;
  SF_CHUNK_ITERATOR* iterator = sf_get_chunk_iterator(handle, &chunk);
  if (iterator == nullptr) return std::nullopt;
  SF_CHUNK_INFO found{};
  if (sf_get_chunk_size(iterator, &found) != SF_ERR_NO_ERROR) return std::nullopt;
  if (bytes != nullptr) {
    // A chunk longer than the buffer is refused whole, before libsndfile is given the buffer to
    // fill.
    if (found.datalen > limit) return std::nullopt;
    found.data = bytes;
    if (sf_get_chunk_data(iterator, &found) != SF_ERR_NO_ERROR) return std::nullopt;
  }
  return found.datalen;
}

/// What the header promises. libsndfile shortens the length of a WAV or AIFF file whose
/// data chunk runs past the end of the file to what is there, so for these the promise is
/// read from the chunks themselves; other containers announce their own length (FLAC's
/// stream info), and a cut shows as a read that ends early.
std::optional<std::int64_t> header_frames(SNDFILE* handle, const SF_INFO& info) {
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: {
      // Stereo 16-bit gives 2 * 2 = 4 bytes per frame, so a data length of 176400 promises 44100
      // frames. Encodings without a fixed width give 0 and leave the promise empty, which also
      // keeps the division below from dividing by zero.
      const int frame_bytes = fixed_sample_bytes(info.format) * info.channels;
      const std::optional<std::uint32_t> length = chunk_length(handle, "data", nullptr, 0);
      // 0xFFFFFFFF is the length a writer that could not go back gives a stream.
      if (frame_bytes <= 0 || !length || *length == 0xFFFFFFFFu) return std::nullopt;
      // The division rounds down, so a trailing part of a frame is not promised.
      return static_cast<std::int64_t>(*length / static_cast<std::uint32_t>(frame_bytes));
    }
    case SF_FORMAT_AIFF: {
      // COMM: channels (2 bytes), frames (4, big-endian), sample size, rate ...
      std::uint8_t comm[64] = {};
      const std::optional<std::uint32_t> length = chunk_length(handle, "COMM", comm, sizeof(comm));
      // The frame count ends at byte 6; a shorter chunk does not contain it.
      if (!length || *length < 6) return std::nullopt;
      // Bytes 00 00 AC 44 give 0xAC44 = 44100 frames. Each byte is widened to 32 unsigned bits
      // first, because a byte promoted to int could be shifted into the sign bit.
      return static_cast<std::int64_t>((std::uint32_t{comm[2]} << 24) | (std::uint32_t{comm[3]} << 16) |
                                       (std::uint32_t{comm[4]} << 8) | std::uint32_t{comm[5]});
    }
    default:
      // SF_COUNT_MAX is libsndfile's "unknown" (an Ogg stream cut short, for one).
      if (info.frames <= 0 || info.frames == SF_COUNT_MAX) return std::nullopt;
      return static_cast<std::int64_t>(info.frames);
  }
}

}  // namespace

std::string truncation_text(const std::filesystem::path& path, std::int64_t promised,
                            std::int64_t held) {
  return path.string() + " is truncated: its header promises " + std::to_string(promised) +
         " frames, the file holds " + std::to_string(held);
}

SampleFormat parse_sample_format(std::string_view text) {
  for (const SampleFormatName& f : kSampleFormats) {
    // The match is exact and case-sensitive: "pcm16" is accepted, "PCM16" is a usage error.
    if (f.name == text) return f.format;
  }
  throw usage_error("--format takes pcm16, pcm24, pcm32, float or double (got \"" +
                    std::string(text) + "\")");
}

std::string_view sample_format_name(SampleFormat format) {
  for (const SampleFormatName& f : kSampleFormats) {
    if (f.format == format) return f.name;
  }
  return "?";
}

std::string container_name(int format) { return format_info_name(format & SF_FORMAT_TYPEMASK); }
std::string encoding_name(int format) { return format_info_name(format & SF_FORMAT_SUBMASK); }

int output_file_format(int input_format, std::optional<SampleFormat> sample_format, int channels,
                       int sample_rate) {
  // The byte order bits stay with the container, so changing the sample format does not change the
  // endianness the input asked for.
  const int container = input_format & (SF_FORMAT_TYPEMASK | SF_FORMAT_ENDMASK);
  // Without a chosen sample format the input's code is used unchanged, compressed encodings
  // included.
  const int format =
      sample_format ? container | subtype_of(*sample_format) : input_format;
  if (writable(format, channels, sample_rate)) return format;

  // From here on the combination is refused; the rest only works out the most useful advice. Each
  // table format is tried in the same container with the same channels and rate.
  std::string possible;
  for (const SampleFormatName& f : kSampleFormats) {
    if (writable(container | f.subtype, channels, sample_rate)) {
      possible += (possible.empty() ? "" : ", ") + std::string(f.name);
    }
  }
  const std::string what =
      sample_format ? "--format " + std::string(sample_format_name(*sample_format))
                    : "the input's sample format (" + encoding_name(input_format) + ")";
  std::string advice;
  // Ogg shows why the second case exists: it holds Vorbis or Opus and none of the five table
  // formats, so the list is empty, yet the input's own encoding may be writable once --format is
  // dropped.
  if (!possible.empty()) {
    advice = "choose --format " + possible;
  } else if (sample_format && writable(input_format, channels, sample_rate)) {
    advice = "leave --format out to keep the input's encoding (" + encoding_name(input_format) + ")";
  } else {
    advice = "libsndfile cannot write this container";
  }
  throw usage_error(container_name(input_format) + " output cannot hold " + what + "; " + advice);
}

void check_output_name(const std::filesystem::path& output, int format) {
  // Places a row does not need hold 0, which matches no container, as libsndfile's container codes
  // are all nonzero.
  struct Extension {
    std::string_view extension;
    int containers[3];
  };
  // The extensions people give these containers; a container may go by several.
  static constexpr std::array<Extension, 10> kExtensions = {{
      {".wav", {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}},
      {".wave", {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}},
      {".aif", {SF_FORMAT_AIFF, 0, 0}},
      {".aiff", {SF_FORMAT_AIFF, 0, 0}},
      {".aifc", {SF_FORMAT_AIFF, 0, 0}},
      {".flac", {SF_FORMAT_FLAC, 0, 0}},
      {".ogg", {SF_FORMAT_OGG, 0, 0}},
      {".oga", {SF_FORMAT_OGG, 0, 0}},
      {".opus", {SF_FORMAT_OGG, 0, 0}},
      {".mp3", {SF_FORMAT_MPEG, 0, 0}},
  }};
  std::string extension = output.extension().string();
  // Makes "OUT.WAV" match ".wav". The cast to unsigned char is needed because std::tolower is
  // undefined for negative values, which a non-ASCII byte in a plain char can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const int container = format & SF_FORMAT_TYPEMASK;
  for (const Extension& e : kExtensions) {
    if (e.extension != extension) continue;
    for (const int c : e.containers) {
      if (c == container) return;
    }
    // The extension is known but belongs to another container. libsndfile's own extension for the
    // container, which comes without a dot, goes into the advice.
    SF_FORMAT_INFO info{};
    info.format = container;
    const bool named = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, static_cast<int>(sizeof(info))) == 0 &&
                       info.extension != nullptr;
    throw usage_error("OUTPUT " + output.string() + " would be a " + container_name(format) +
                      " file, as the input is (the output keeps the input's container); " +
                      (named ? "give it a name ending in ." + std::string(info.extension)
                             : std::string("give it a name that says so")));
  }
}

// ---- reading ----------------------------------------------------------------------------------

SoundFileReader::SoundFileReader(const std::filesystem::path& path) : file_path(path) {
  // The overloads taking an error_code do not throw, so a failing lookup still ends in this
  // program's own processing error.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    throw processing_error("cannot read " + path.string() + ": no such file");
  }
  if (std::filesystem::is_directory(path, ec)) {
    throw processing_error("cannot read " + path.string() + ": it is a folder");
  }
  handle = sf_open(path.c_str(), SFM_READ, &info);
  if (handle == nullptr) {
    // With no handle to ask, sf_strerror(nullptr) gives the reason of the failed open. Nothing
    // needs closing when the constructor throws here.
    throw processing_error("cannot read " + path.string() + ": " + sf_strerror(nullptr));
  }
  promised = header_frames(handle, info);
}

SoundFileReader::~SoundFileReader() {
  if (handle != nullptr) sf_close(handle);
}

std::size_t SoundFileReader::read(float* buffer, std::size_t frames) {
  // A failure is final: later calls return 0 without touching libsndfile, so the first reason is
  // kept.
  if (!failure_reason.empty()) return 0;
  const sf_count_t got = sf_readf_float(handle, buffer, static_cast<sf_count_t>(frames));
  // `buffer` must have room for frames * channels floats. A call can deliver some frames and fail
  // as well: those frames are counted and returned, and the next call returns 0.
  if (got < 0 || sf_error(handle) != SF_ERR_NO_ERROR) failure_reason = sf_strerror(handle);
  if (got <= 0) return 0;
  position += got;
  return static_cast<std::size_t>(got);
}

// ---- writing ----------------------------------------------------------------------------------

SoundFileWriter::SoundFileWriter(const std::filesystem::path& destination, int format,
                                 int channels, int sample_rate)
    : file(destination) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sample_rate;
  // The descriptor stays the AtomicFile's: it flushes, closes and renames it at commit().
  handle = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
  // Throwing here destroys the already built `file` member, which removes the temporary file.
  if (handle == nullptr) {
    throw processing_error("cannot write " + destination.string() + ": " + sf_strerror(nullptr));
  }
  // Integer outputs clip samples at full scale instead of wrapping around.
  if (integer_encoding(format)) sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// The body runs before the members are destroyed, so libsndfile finishes with the descriptor while
// the AtomicFile still has it open.
SoundFileWriter::~SoundFileWriter() { close_handle(); }

void SoundFileWriter::close_handle() noexcept {
  if (handle != nullptr) {
    sf_close(handle);
    handle = nullptr;
  }
}

void SoundFileWriter::write(const float* buffer, std::size_t frames) {
  const sf_count_t written = sf_writef_float(handle, buffer, static_cast<sf_count_t>(frames));
  // A short count is an error, even when part of the block was written. Valid only before
  // commit(), which gives up the handle.
  if (written != static_cast<sf_count_t>(frames)) {
    throw processing_error("cannot write " + file.destination().string() + ": " +
                           sf_strerror(handle));
  }
}

void SoundFileWriter::commit() {
  // Closing writes the header with the final lengths; only then is the file complete.
  const int closed = sf_close(handle);
  // Cleared before anything can throw, so that the destructor does not close the handle a second
  // time.
  handle = nullptr;
  if (closed != 0) {
    // The reason is looked up from the number sf_close() returned, since the handle no longer
    // exists to be asked.
    file.discard();
    throw processing_error("cannot write " + file.destination().string() + ": " +
                           sf_error_number(closed));
  }
  file.commit();
}

}  // namespace zelkor_render
