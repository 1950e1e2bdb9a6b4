/*
 * Stores byte-string preferences in one JSON file per user, with an in-memory copy that follows
 * changes other processes make. Lookups first compare the file's stamp with the remembered one and
 * re-read the file when they differ. A set or removal changes memory and is noted in pending_; it
 * reaches the disk when synchronize takes the lock file, re-reads the file, lays the pending
 * changes over it and replaces it by rename. The methods ending in Locked expect mutex_ to be
 * held, since they change the shared maps and stamp.
 */
#include "platform/core_foundation/CFPreferences.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

constexpr const char* kFolderName = "zelkor";
constexpr const char* kFileName = "preferences.json";
constexpr const char* kFormatName = "zelkor-preferences";
constexpr int kFormatVersion = 1;
// Preferences are a few small values; anything far larger is not a file we wrote.
constexpr std::int64_t kMaximumFileSize = 16 * 1024 * 1024;

// Accepts just one combination of application, user and host. The text is compared, not the
// pointers, and nulls are ruled out first because strcmp must not receive them.
bool isSupportedDomain(const char* application, const char* user, const char* host) {
  return application != nullptr && user != nullptr && host != nullptr &&
         std::strcmp(application, kCFPreferencesAnyApplication) == 0 &&
         std::strcmp(user, kCFPreferencesCurrentUser) == 0 &&
         std::strcmp(host, kCFPreferencesCurrentHost) == 0;
}

/// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by the second time it could belong to another
  // open file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Closes now and reports whether the close succeeded (a late write error shows here).
  bool close() {
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the number again; closing an
    // object that holds none reports success.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Joins both parts into one number that compares directly: 2 s and 500000000 ns give 2500000000.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

/// Creates the folder and any missing parents, private to the user as the XDG layout asks.
bool makeFolders(const std::filesystem::path& folder) {
  // Grows the path one component at a time, for example /, /home, /home/u, since mkdir creates a
  // single level. Existing levels answer EEXIST and keep their permissions; 0700 applies to new
  // ones.
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the final check makes sure
  // a folder is really there.
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Loops because write may take fewer bytes than it is offered; true means the whole text was
// handed to the system, not that it is on disk yet.
bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads at most `size` bytes, the length seen by the caller's fstat; anything appended later is
// left out. The string is sized first and cut back to what actually arrived.
bool readAll(int fd, std::int64_t size, std::string* text) {
  text->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text->size()) {
    const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;  // the file shrank under us: parse what is there
    done += static_cast<std::size_t>(n);
  }
  text->resize(done);
  return true;
}

std::string temporaryPrefix() { return std::string(".") + kFileName + "."; }

/// Removes temporary files that a writer which crashed mid-write left behind. Only called with
/// the lock held, so no live writer owns one.
void removeStaleTemporaries(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = temporaryPrefix();
  std::vector<std::string> stale;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // mkostemp replaces six X characters, so a temporary name is the 18-character prefix plus 6,
    // 24 in all. The lock file lacks the leading dot and does not match.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      stale.push_back(name);
    }
  }
  ::closedir(dir);
  // Deleting waits until the scan is over, so the folder does not change while readdir walks it.
  for (const std::string& name : stale) ::unlink((folder / name).c_str());
}

// A rename is recorded in the folder, not in the file, so the folder needs its own fsync to
// survive a power loss. Failure is not reported, because the new file is already in place.
void syncFolder(const std::filesystem::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// Unset, empty and relative values all give nullopt, which lets the caller move on to its next
// choice.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path p(value);
  // A relative location would depend on the host's working directory: not a location at all.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

namespace cf {

// ---- encodings ----

namespace {
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of the alphabet: 'A' is 0, 'a' is 26, '0' is 52. Other characters give -1, '=' included,
// so the decoder must deal with padding before calling this.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string encodeBase64(const CFPreferencesData& bytes) {
  std::string out;
  // Exact output length: each started group of three bytes takes four characters, so 4 bytes need
  // (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit digits from the top: 4D 61 6E
    // becomes 19, 22, 5, 46, which is "TWFu".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left fills two digits, with four zero bits at the end: 4D gives 19 and 16, so "TQ==".
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Strict decoder: nullopt means malformed text, while an empty string is valid and gives an empty
// byte vector. Line breaks and blanks are refused.
std::optional<CFPreferencesData> decodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  CFPreferencesData out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int d[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding counts only in the last two places of the final group; elsewhere '=' falls through
      // and is refused. It contributes zero bits, so the group is assembled in the same way.
      if (c == '=' && last && k >= 2) {
        d[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // a digit after padding
      d[k] = base64Digit(c);
      if (d[k] < 0) return std::nullopt;
    }
    const std::uint32_t v =
        (static_cast<std::uint32_t>(d[0]) << 18) | (static_cast<std::uint32_t>(d[1]) << 12) |
        (static_cast<std::uint32_t>(d[2]) << 6) | static_cast<std::uint32_t>(d[3]);
    // Only one spelling per byte string: the bits the padding hides must be zero.
    if (padding == 1 && (v & 0xFF) != 0) return std::nullopt;
    // With two pads just the top byte is data: "TQ==" gives 4D0000 and passes, "TR==" gives 4D1000
    // and is refused.
    if (padding == 2 && (v & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  return out;
}

// The lead byte fixes the sequence length, its payload bits and the smallest code point that needs
// this length; the following bytes add six bits each. Empty text is valid.
bool isValidUTF8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
      minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
      minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    // i is below n here, so the subtraction cannot wrap, and a sequence cut off by the end of the
    // text is refused before reading past it.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and surrogates: C0 80 yields 0, below the
    // minimum 0x80, and ED A0 80 yields D800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// ---- the store ----

PreferenceStore::PreferenceStore(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {}

// Prefers XDG_CONFIG_HOME and falls back to .config under HOME. With neither usable there is no
// file, and the store works in memory alone.
std::optional<std::filesystem::path> PreferenceStore::defaultFile() {
  std::optional<std::filesystem::path> config = absoluteFromEnvironment("XDG_CONFIG_HOME");
  if (!config) {
    const std::optional<std::filesystem::path> home = absoluteFromEnvironment("HOME");
    if (!home) return std::nullopt;
    config = *home / ".config";
  }
  return *config / kFolderName / kFileName;
}

PreferenceStore& PreferenceStore::shared() {
  // Never destroyed: an editor torn down during exit may still synchronise.
  static PreferenceStore* store = new PreferenceStore(defaultFile());
  return *store;
}

PreferenceStore::FileStamp PreferenceStore::stampOfFile() const {
  FileStamp stamp;
  struct stat st {};
  // A missing file leaves the default stamp, which equals the one readFile records when it cannot
  // open the file, so an absent file is not tried again at each lookup.
  if (!file_ || ::stat(file_->c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedNs = nanoseconds(st.st_mtim);
  stamp.changedNs = nanoseconds(st.st_ctim);
  return stamp;
}

PreferenceStore::Values PreferenceStore::readFile(FileStamp* stamp) const {
  *stamp = FileStamp{};
  Values values;
  if (!file_) return values;
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO; the regular-file test below then
  // turns such a thing away.
  FileDescriptor fd(::open(file_->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return values;
  struct stat st {};
  // The stamp comes from the open descriptor, not the path, so it describes the very file being
  // read even if another process renames a new one into place meanwhile.
  if (::fstat(fd.get(), &st) != 0) return values;
  // Filled in before the contents are checked, so a file that turns out unusable is remembered too
  // and is not parsed again until it changes.
  stamp->exists = true;
  stamp->device = static_cast<std::uint64_t>(st.st_dev);
  stamp->inode = static_cast<std::uint64_t>(st.st_ino);
  stamp->size = static_cast<std::int64_t>(st.st_size);
  stamp->modifiedNs = nanoseconds(st.st_mtim);
  stamp->changedNs = nanoseconds(st.st_ctim);
  if (!S_ISREG(st.st_mode) || st.st_size > kMaximumFileSize) return values;

  std::string text;
  if (!readAll(fd.get(), static_cast<std::int64_t>(st.st_size), &text)) return values;
  // With exceptions off, a syntax error comes back as a discarded value, which the next test
  // treats as an empty file.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return values;
  const auto format = document.find("format");
  const auto version = document.find("version");
  const auto entries = document.find("values");
  if (format == document.end() || !format->is_string() || *format != kFormatName) return values;
  if (version == document.end() || !version->is_number_integer() || *version != kFormatVersion) {
    return values;
  }
  if (entries == document.end() || !entries->is_object()) return values;
  for (const auto& [key, encoded] : entries->items()) {
    if (!encoded.is_string()) continue;  // one damaged entry does not cost the others
    std::optional<CFPreferencesData> bytes = decodeBase64(encoded.get_ref<const std::string&>());
    if (bytes) values.emplace(key, std::move(*bytes));
  }
  return values;
}

bool PreferenceStore::writeFile(const Values& values) const {
  if (!file_) return false;
  std::string text;
  // The text is finished before any file is created, so a failure while building it leaves nothing
  // to clean up.
  try {
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [key, bytes] : values) entries[key] = encodeBase64(bytes);
    const nlohmann::json document = {
        {"format", kFormatName}, {"version", kFormatVersion}, {"values", std::move(entries)}};
    text = document.dump(2) + "\n";
  } catch (const std::exception&) {
    return false;
  }

  const std::filesystem::path folder = file_->parent_path();
  // The temporary file sits beside the target because rename replaces a file atomically only
  // within one file system.
  std::string name = (folder / temporaryPrefix()).string() + "XXXXXX";
  // mkostemp writes the chosen name back into `name`, so the later rename and unlink act on the
  // real file. It is created readable and writable by its owner alone.
  FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  // The new version becomes visible only by the rename, complete and on disk; every failure
  // before it leaves the old file as it was.
  const bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  // Runs even when writing failed, so the descriptor is released on either path; its own result
  // counts because a late write error can appear here.
  const bool closed = fd.close();
  if (!written || !closed || ::rename(name.c_str(), file_->c_str()) != 0) {
    ::unlink(name.c_str());
    return false;
  }
  syncFolder(folder);
  return true;
}

// Lays unsaved changes over fresh file contents. An entry without a value is a removal: file {a:
// 1, b: 2} with pending {a: 3, b: none} gives {a: 3}. The pending list is left alone, since
// nothing has been written yet.
void PreferenceStore::adoptLocked(Values fromFile, const FileStamp& stamp) {
  for (const auto& [key, value] : pending_) {
    if (value) {
      fromFile[key] = *value;
    } else {
      fromFile.erase(key);
    }
  }
  values_ = std::move(fromFile);
  // The stamp describes the file as read, not the merged map, because it is compared with the file
  // later.
  stamp_ = stamp;
  loaded_ = true;
}

void PreferenceStore::refreshLocked(bool force) {
  if (!file_) {
    loaded_ = true;
    return;
  }
  // An unchanged stamp saves opening and parsing the file, so a repeated lookup costs one stat
  // call. `force` skips this shortcut.
  if (!force && loaded_ && stampOfFile() == stamp_) return;
  FileStamp stamp;
  Values fromFile = readFile(&stamp);
  adoptLocked(std::move(fromFile), stamp);
}

std::optional<CFPreferencesData> PreferenceStore::copyValue(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  refreshLocked(false);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Returned by value, so the caller's bytes stay intact when another thread changes the map after
  // the lock is released.
  return it->second;
}

bool PreferenceStore::setValue(const std::string& key,
                               const std::optional<CFPreferencesData>& value) {
  // The JSON writer throws on invalid UTF-8, so one such key would make the write of all keys
  // fail.
  if (!isValidUTF8(key)) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  refreshLocked(false);
  if (value) {
    values_[key] = *value;
  } else {
    values_.erase(key);
  }
  // Keeps the last change per key, so setting and then removing leaves a removal. Without this
  // record the next re-read would bring back the file's old value.
  pending_[key] = value;
  return true;
}

bool PreferenceStore::synchronize() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) {
    loaded_ = true;
    return false;
  }
  if (pending_.empty()) {
    // Nothing to write: just take what the file holds now (a broken file reads as empty and
    // stays on disk until a write replaces it).
    refreshLocked(true);
    return true;
  }

  const std::filesystem::path folder = file_->parent_path();
  if (!makeFolders(folder)) {
    // Even when saving is impossible, memory takes the file's current values with the pending
    // changes on top, and those stay queued for a later call.
    refreshLocked(true);
    return false;
  }
  // The lock needs a file of its own: the preferences file is replaced by each rename, so a lock
  // on it would stay with the old inode and not stop the next writer.
  const std::string lockName = (folder / kFileName).string() + ".lock";
  FileDescriptor lockFile(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (!lockFile.valid()) {
    refreshLocked(true);
    return false;
  }
  // Without the lock two writers could each merge over the same old version and one would
  // lose the other's keys, so no lock means no write.
  int locked = -1;
  do {
    // Blocks until the current holder lets go; a signal that interrupts the wait starts it again.
    locked = ::flock(lockFile.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    refreshLocked(true);
    return false;
  }

  removeStaleTemporaries(folder);
  FileStamp stamp;
  // Read again under the lock, so keys another process saved since the last look are kept and only
  // the pending ones are overlaid.
  Values merged = readFile(&stamp);
  adoptLocked(std::move(merged), stamp);
  const bool ok = writeFile(values_);
  // After a failed write the pending changes remain, so the next call tries them again.
  if (ok) {
    pending_.clear();
    // The rename gave the path a new inode; taking its stamp now spares the next lookup from
    // re-reading what was just written.
    stamp_ = stampOfFile();
  }
  // The lock goes with the descriptor, after the new file is in place.
  return ok;
}

}  // namespace cf

// ---- the platform calls ----

std::optional<CFPreferencesData> CFPreferencesCopyValue(const char* key, const char* application,
                                                        const char* user, const char* host) {
  // An unsupported domain looks the same to the caller as a key that has no value.
  if (key == nullptr || !isSupportedDomain(application, user, host)) return std::nullopt;
  return cf::PreferenceStore::shared().copyValue(key);
}

void CFPreferencesSetValue(const char* key, const CFPreferencesData* value, const char* application,
                           const char* user, const char* host) {
  if (key == nullptr || !isSupportedDomain(application, user, host)) return;
  std::optional<CFPreferencesData> copy;
  // A null pointer leaves `copy` empty, which removes the key; a pointer to an empty vector stores
  // a value of zero bytes.
  if (value != nullptr) copy = *value;
  cf::PreferenceStore::shared().setValue(key, copy);
}

bool CFPreferencesSynchronize(const char* application, const char* user, const char* host) {
  if (!isSupportedDomain(application, user, host)) return false;
  // True also when nothing was pending; false means no file location or a failed save, and unsaved
  // changes stay in memory.
  return cf::PreferenceStore::shared().synchronize();
}
