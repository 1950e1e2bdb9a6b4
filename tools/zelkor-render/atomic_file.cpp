/*
 * Writes to a temporary file beside the destination and renames it into place, so the destination
 * holds either its old content or the complete new one. The constructor creates the temporary,
 * write appends to it, and commit flushes, closes and renames it. Until commit succeeds the
 * destructor removes the temporary, so a failure on the way leaves the destination untouched.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render_error.h"

namespace zelkor_render {

namespace {

std::string system_message(int error) { return std::strerror(error); }

/// The permission bits a newly created file gets under the current umask.
mode_t default_file_mode() {
  // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
  // process: no other thread should create files in between. A mask of 022 gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666) & ~mask;
}

void sync_folder(const std::filesystem::path& folder) noexcept {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;  // the rename has happened; only its durability is best effort
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path destination) : destination_path(std::move(destination)) {
  // A bare file name has no parent path. The temporary shares the destination's folder because a
  // rename can't cross file systems.
  const std::filesystem::path folder =
      destination_path.has_parent_path() ? destination_path.parent_path() : std::filesystem::path(".");
  const std::string name = "." + destination_path.filename().string() + ".XXXXXX";
  std::string pattern = (folder / name).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd = ::mkstemp(buffer.data());
  if (fd < 0) {
    const int error = errno;
    throw processing_error("cannot write " + destination_path.string() +
                           ": cannot create a file in " + folder.string() + ": " +
                           system_message(error));
  }
  temporary = std::filesystem::path(buffer.data());

  // mkstemp makes the file private; the result gets the mode the destination has (when it
  // exists) or the mode a new file would get.
  struct stat existing {};
  const mode_t mode = ::stat(destination_path.c_str(), &existing) == 0
                          ? static_cast<mode_t>(existing.st_mode & 07777)
                          : default_file_mode();
  ::fchmod(fd, mode);
}

AtomicFile::~AtomicFile() {
  if (!committed) discard();
}

void AtomicFile::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      throw processing_error("cannot write " + destination_path.string() + ": " +
                             system_message(error));
    }
    // A write may take fewer bytes than offered; the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

void AtomicFile::commit() {
  // The error number comes in as an argument, read before discard's own calls can change errno.
  const auto fail = [this](const std::string& what, int error) {
    discard();
    return processing_error("cannot write " + destination_path.string() + ": " + what +
                            system_message(error));
  };
  if (fd < 0) throw processing_error("cannot write " + destination_path.string() + ": file closed");
  // The data has to be on disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) throw fail("", errno);
  const int descriptor_to_close = fd;
  // Cleared before closing, so that discard can't close the same number again after a failure.
  fd = -1;
  if (::close(descriptor_to_close) != 0) throw fail("", errno);
  if (std::rename(temporary.c_str(), destination_path.c_str()) != 0) {
    throw fail("cannot rename the finished file into place: ", errno);
  }
  committed = true;
  sync_folder(destination_path.has_parent_path() ? destination_path.parent_path()
                                                 : std::filesystem::path("."));
}

void AtomicFile::discard() noexcept {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!committed && !temporary.empty()) {
    ::unlink(temporary.c_str());
    // Cleared so that a second discard, from the destructor after a failed commit, does nothing.
    temporary.clear();
  }
}

void write_file_atomically(const std::filesystem::path& destination, std::string_view text) {
  AtomicFile file(destination);
  file.write(text);
  file.commit();
}

}  // namespace zelkor_render
