// User preferences: small data values under UTF-8 keys, kept in one file per user that every
// process of the user shares.
//
// Only the domain of any application, the current user and the current host is kept; it lives
// in $XDG_CONFIG_HOME/zelkor/preferences.json (or ~/.config/zelkor/preferences.json). Without
// a usable (absolute) location the values live in memory only, for the life of the process.
//
// Set values change this process's copy at once; synchronising merges the keys this process
// changed into the file, under an advisory lock, and replaces the file atomically, so several
// hosts that each run an editor never lose each other's keys and a crash never leaves a broken
// file. Reads notice a file that another process replaced and pick up its values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// The domain identifiers of the preference calls.
inline constexpr const char* kCFPreferencesAnyApplication = "kCFPreferencesAnyApplication";
inline constexpr const char* kCFPreferencesCurrentApplication = "kCFPreferencesCurrentApplication";
inline constexpr const char* kCFPreferencesAnyUser = "kCFPreferencesAnyUser";
inline constexpr const char* kCFPreferencesCurrentUser = "kCFPreferencesCurrentUser";
inline constexpr const char* kCFPreferencesAnyHost = "kCFPreferencesAnyHost";
inline constexpr const char* kCFPreferencesCurrentHost = "kCFPreferencesCurrentHost";

/// A preference value: an uninterpreted block of bytes.
using CFPreferencesData = std::vector<std::uint8_t>;

/// The value stored under `key`, or nothing when there is none (or the key is null, or the
/// domain is not the any-application / current-user / current-host domain).
std::optional<CFPreferencesData> CFPreferencesCopyValue(const char* key, const char* application,
                                                        const char* user, const char* host);

/// Stores `value` under `key` in this process's copy of the domain; a null value removes the
/// key. The change reaches the file at the next CFPreferencesSynchronize. A null key, a key
/// that is not valid UTF-8 or another domain changes nothing.
void CFPreferencesSetValue(const char* key, const CFPreferencesData* value, const char* application,
                           const char* user, const char* host);

/// Merges this process's changes into the preferences file and reloads it. Returns false when
/// the changes could not be written (they stay pending for the next call), when the values are
/// held in memory only, or for another domain.
bool CFPreferencesSynchronize(const char* application, const char* user, const char* host);

namespace cf {

/// One process's view of a preferences file. The preference calls use one process-wide store
/// on the default file; tests make several to stand for several processes. Thread-safe.
class PreferenceStore {
 public:
  /// A store on `file`, or in memory only when it is nothing. The file is read on first use.
  explicit PreferenceStore(std::optional<std::filesystem::path> file);

  /// $XDG_CONFIG_HOME/zelkor/preferences.json, else $HOME/.config/zelkor/preferences.json;
  /// nothing when neither variable holds an absolute path.
  static std::optional<std::filesystem::path> defaultFile();

  /// The process-wide store, on the default file as the environment named it at first use.
  static PreferenceStore& shared();

  const std::optional<std::filesystem::path>& file() const { return file_; }

  /// The value of the key, refreshed from the file if another process replaced it.
  std::optional<CFPreferencesData> copyValue(const std::string& key);
  /// Sets (or, with nothing, removes) the key in memory; keys that are not valid UTF-8 are
  /// refused (returns false).
  bool setValue(const std::string& key, const std::optional<CFPreferencesData>& value);
  /// See CFPreferencesSynchronize.
  bool synchronize();

 private:
  using Values = std::map<std::string, CFPreferencesData>;
  /// What tells one version of the file from another: a replaced file has a new inode, and
  /// the times catch the rare reuse of an inode number.
  struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };

  FileStamp stampOfFile() const;
  /// Reloads the values from the file when it is not the version read last (or always, with
  /// force), pending changes laid over. Called with the mutex held.
  void refreshLocked(bool force);
  /// The values the file holds (none when it is missing or does not parse), and its stamp.
  Values readFile(FileStamp* stamp) const;
  bool writeFile(const Values& values) const;
  void adoptLocked(Values fromFile, const FileStamp& stamp);

  std::mutex mutex_;
  std::optional<std::filesystem::path> file_;
  bool loaded_ = false;
  FileStamp stamp_;
  Values values_;
  /// Keys changed since the last successful synchronise; nothing means removed.
  std::map<std::string, std::optional<CFPreferencesData>> pending_;
};

/// Base64 (RFC 4648, padded) of the bytes, as the file stores values.
std::string encodeBase64(const CFPreferencesData& bytes);
/// The bytes of padded base64 text, or nothing for anything else (stray characters, wrong
/// padding or length, non-zero trailing bits).
std::optional<CFPreferencesData> decodeBase64(const std::string& text);
/// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool isValidUTF8(const std::string& text);

}  // namespace cf
