// Files that appear whole or not at all: the data goes into a temporary file beside the
// destination (same folder, so the same file system), which is renamed over the destination
// only once everything is written and flushed. Whoever reads the destination sees the old
// file or the complete new one, never a part, and a failure leaves the old file untouched.
#pragma once

#include <filesystem>
#include <string_view>

namespace zelkor_render {

class AtomicFile {
 public:
  /// Creates the temporary file ".<name>.XXXXXX" in the destination's folder; a processing
  /// error when it cannot be created there.
  explicit AtomicFile(std::filesystem::path destination);
  /// Removes the temporary file unless commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// The temporary file's descriptor, open for writing; -1 after commit() or discard().
  int descriptor() const noexcept { return fd; }
  const std::filesystem::path& destination() const noexcept { return destination_path; }
  const std::filesystem::path& temporary_path() const noexcept { return temporary; }

  /// Writes all of `data` at the descriptor's position; a processing error on failure.
  void write(std::string_view data);
  /// Flushes the data to disk, closes the file and renames it over the destination. A
  /// processing error on failure, after which the temporary file is gone and the
  /// destination as it was.
  void commit();
  /// Closes and removes the temporary file; the destination is not touched.
  void discard() noexcept;

 private:
  std::filesystem::path destination_path;
  std::filesystem::path temporary;
  int fd = -1;
  bool committed = false;
};

/// Writes `text` to `destination` through an AtomicFile.
void write_file_atomically(const std::filesystem::path& destination, std::string_view text);

}  // namespace zelkor_render
