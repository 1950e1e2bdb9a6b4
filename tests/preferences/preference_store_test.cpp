// The preferences file: values round-trip through it, several processes share it without
// losing each other's keys, and nothing on disk (garbage, failed writes) breaks it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/core_foundation/CFPreferences.h"

namespace fs = std::filesystem;
using cf::PreferenceStore;

namespace {

// Takes a std::string, so embedded NUL bytes survive when the string holds them. A plain literal
// passed here is converted first and stops at its first NUL.
CFPreferencesData bytesOf(const std::string& s) { return CFPreferencesData(s.begin(), s.end()); }

// A file that cannot be opened gives an empty string rather than an error, so a comparison with
// known text fails but a missing file and an empty one look alike.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Puts text on disk without going through PreferenceStore, creating the parent folders first. The
// stream closes on return, so a store built afterwards sees the whole text.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

/// Names in the folder other than the file and its lock: what a failed or torn write leaves.
std::vector<std::string> strayFiles(const fs::path& folder) {
  std::vector<std::string> names;
  // With the error code, a folder that cannot be opened yields an end iterator, so the result is
  // an empty list instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // Names that begin with a dot are listed too, so a hidden temporary such as
    // ".preferences.json.AbC123" counts as stray.
    const std::string name = entry.path().filename().string();
    if (name != "preferences.json" && name != "preferences.json.lock") names.push_back(name);
  }
  return names;
}

/// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An engaged old_ with empty text means the variable was set but empty; it is restored that
    // way, while a disengaged one is unset again.
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// GoogleTest builds a new fixture object for each test, so each gets its own root folder. SetUp
// creates only that root: folder_ and file_ are bare paths, and a store's first successful write
// has to make the folders itself.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string; afterwards it holds the name of the folder that was made.
    std::string pattern = (fs::temp_directory_path() / "zelkor-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "config" / "zelkor";
    file_ = folder_ / "preferences.json";
  }
  void TearDown() override {
    std::error_code ec;
    // The error-code overload keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  fs::path folder_;
  fs::path file_;
};

TEST_F(PreferenceStoreTest, ValuesRoundTripThroughTheFile) {
  // All 256 byte values, NUL and bytes that are not valid UTF-8 among them, which a JSON string
  // could not carry as they are; the base64 form has to.
  CFPreferencesData everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(b));
  // The empty value must come back as a present value of no bytes, which is not the same as a
  // missing key. The odd keys check UTF-8 and JSON escaping of names.
  const std::vector<std::pair<std::string, CFPreferencesData>> cases = {
      {"org.zelkor.tarrow_info_color", bytesOf("zelkor-color 1 rgb 0 0.15 0.8 1")},
      {"every byte", everyByte},
      {"empty value", {}},
      {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x9C\x93 \xF0\x9F\x8E\x9B", bytesOf("utf-8 key")},
      {"quote \" backslash \\ newline \n tab \t", bytesOf("escaped key")},
      {"", bytesOf("empty key")},
  };
  {
    // The writer is destroyed at the end of this block, before the reader is made, so what the
    // reader returns can come only from the file.
    PreferenceStore writer(file_);
    for (const auto& [key, value] : cases) ASSERT_TRUE(writer.setValue(key, value)) << key;
    // The writer's own copy shows its changes before any synchronise.
    for (const auto& [key, value] : cases) EXPECT_EQ(writer.copyValue(key), value) << key;
    ASSERT_TRUE(writer.synchronize());
  }
  EXPECT_TRUE(fs::exists(file_));
  PreferenceStore reader(file_);
  for (const auto& [key, value] : cases) {
    const std::optional<CFPreferencesData> read = reader.copyValue(key);
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_EQ(*read, value) << key;
  }

  // The file is the documented JSON: a format name, a version and base64 strings.
  const nlohmann::json document = nlohmann::json::parse(readText(file_));
  EXPECT_EQ(document.at("format"), "zelkor-preferences");
  EXPECT_EQ(document.at("version"), 1);
  // This checks where the value is stored and in what form; the encoder itself is held to fixed
  // text by the Base64 tests.
  EXPECT_EQ(document.at("values").at("org.zelkor.tarrow_info_color"),
            cf::encodeBase64(bytesOf("zelkor-color 1 rgb 0 0.15 0.8 1")));
}

TEST_F(PreferenceStoreTest, MissingKeysReadAsNothing) {
  PreferenceStore empty(file_);  // no file yet
  EXPECT_FALSE(empty.copyValue("org.zelkor.tarrow_info_color").has_value());
  EXPECT_TRUE(empty.synchronize());  // nothing to write, and a missing file is no error
  // A synchronise with no pending change must not create the file.
  EXPECT_FALSE(fs::exists(file_));

  PreferenceStore writer(file_);
  writer.setValue("present", bytesOf("x"));
  ASSERT_TRUE(writer.synchronize());
  PreferenceStore reader(file_);
  EXPECT_FALSE(reader.copyValue("absent").has_value());
  // One extra dot or a different case is a different key: lookup is exact, with no prefix or
  // case-insensitive match.
  EXPECT_FALSE(reader.copyValue("present.").has_value());
  EXPECT_FALSE(reader.copyValue("Present").has_value());
}

TEST_F(PreferenceStoreTest, RemovingAKeyRemovesItFromTheFile) {
  PreferenceStore store(file_);
  store.setValue("kept", bytesOf("1"));
  store.setValue("removed", bytesOf("2"));
  ASSERT_TRUE(store.synchronize());

  // Passing nullopt is the removal request. It is pending like any other change, so copyValue must
  // hide the key although the file still holds "2" until the next synchronise.
  store.setValue("removed", std::nullopt);
  EXPECT_FALSE(store.copyValue("removed").has_value());  // at once, before synchronising
  store.setValue("never stored", std::nullopt);          // removing what is not there is fine
  ASSERT_TRUE(store.synchronize());

  // A fresh store proves that the removal reached the disk and not only the memory of the store
  // that made it.
  PreferenceStore reader(file_);
  EXPECT_FALSE(reader.copyValue("removed").has_value());
  EXPECT_FALSE(reader.copyValue("never stored").has_value());
  EXPECT_EQ(reader.copyValue("kept"), bytesOf("1"));
}

// Two stores on one path stand in for two processes, each with its own view of the file and its
// own pending changes.
TEST_F(PreferenceStoreTest, TwoProcessesWritingDifferentKeysKeepBoth) {
  PreferenceStore seed(file_);
  seed.setValue("shared", bytesOf("old"));
  ASSERT_TRUE(seed.synchronize());

  // Both have read the same old version before either writes.
  PreferenceStore first(file_);
  PreferenceStore second(file_);
  ASSERT_EQ(first.copyValue("shared"), bytesOf("old"));
  ASSERT_EQ(second.copyValue("shared"), bytesOf("old"));

  first.setValue("org.zelkor.tarrow_info_color", bytesOf("info"));
  second.setValue("org.zelkor.tarrow_readout_color", bytesOf("readout"));
  second.setValue("shared", std::nullopt);
  ASSERT_TRUE(first.synchronize());
  // The second must apply only its own changes to what is on disk now. Writing out its whole
  // earlier view, which held just "shared", would drop the info colour that the first has just
  // stored.
  ASSERT_TRUE(second.synchronize());

  PreferenceStore later(file_);
  EXPECT_EQ(later.copyValue("org.zelkor.tarrow_info_color"), bytesOf("info"));
  EXPECT_EQ(later.copyValue("org.zelkor.tarrow_readout_color"), bytesOf("readout"));
  EXPECT_FALSE(later.copyValue("shared").has_value());

  // The first synchronised before the second wrote; a read notices the newer file, and a
  // key the first did not change follows the other process's removal.
  EXPECT_EQ(first.copyValue("org.zelkor.tarrow_readout_color"), bytesOf("readout"));
  EXPECT_FALSE(first.copyValue("shared").has_value());
}

TEST_F(PreferenceStoreTest, ThePendingChangeWinsOverAnotherProcessesValue) {
  PreferenceStore first(file_);
  PreferenceStore second(file_);
  first.setValue("key", bytesOf("first"));
  second.setValue("key", bytesOf("second"));
  // The file now says "first" while the second store still holds an unsaved "second" for the same
  // key.
  ASSERT_TRUE(first.synchronize());
  // Not yet synchronised: the second keeps showing its own change after seeing the new file.
  EXPECT_EQ(second.copyValue("key"), bytesOf("second"));
  ASSERT_TRUE(second.synchronize());
  EXPECT_EQ(PreferenceStore(file_).copyValue("key"), bytesOf("second"));
  // The first has no pending change left after its synchronise, so its reads follow the file, and
  // the last store to synchronise decides the value.
  EXPECT_EQ(first.copyValue("key"), bytesOf("second"));
}

TEST_F(PreferenceStoreTest, ConcurrentProcessesLoseNoKeys) {
  constexpr int kChildren = 4;
  constexpr int kKeysEach = 25;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has to end inside this branch. _exit stops it from running the rest of the test
    // and TearDown, which would delete the folder its siblings are still using.
    if (pid == 0) {
      // Each child makes its store after the fork, so the processes share nothing but the file on
      // disk.
      PreferenceStore store(file_);
      bool ok = true;
      for (int k = 0; k < kKeysEach; ++k) {
        // The key carries the child's number, for example "child2.7", so no two children write the
        // same key. The value repeats the key, which exposes a value stored under the wrong name.
        const std::string key = "child" + std::to_string(c) + "." + std::to_string(k);
        store.setValue(key, bytesOf(key));
        // synchronize stands on the left of && so that it still runs after an earlier failure. One
        // call per key gives 4 x 25 = 100 competing updates of the file.
        ok = store.synchronize() && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    // All children must have finished before the reader is made, or keys not yet written would
    // look lost.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  PreferenceStore reader(file_);
  for (int c = 0; c < kChildren; ++c) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "child" + std::to_string(c) + "." + std::to_string(k);
      EXPECT_EQ(reader.copyValue(key), bytesOf(key)) << key;
    }
  }
  EXPECT_TRUE(strayFiles(folder_).empty());
}

TEST_F(PreferenceStoreTest, ACorruptFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
  // The text ends before its closing braces. Entry "a" is complete in itself, yet nothing may be
  // taken from a document that does not parse as a whole.
  const std::string garbage = "{\"format\": \"zelkor-preferences\", \"values\": {\"a\": \"QQ==\"";
  writeText(file_, garbage);

  PreferenceStore store(file_);
  EXPECT_FALSE(store.copyValue("a").has_value());
  // Reading alone never deletes or rewrites what is on disk.
  EXPECT_TRUE(store.synchronize());
  EXPECT_EQ(readText(file_), garbage);

  store.setValue("b", bytesOf("good"));
  // With a change pending, the unreadable file counts as empty and is replaced, so the result is
  // valid JSON that holds "b" alone.
  ASSERT_TRUE(store.synchronize());
  EXPECT_TRUE(nlohmann::json::accept(readText(file_)));
  PreferenceStore reader(file_);
  EXPECT_EQ(reader.copyValue("b"), bytesOf("good"));
  EXPECT_FALSE(reader.copyValue("a").has_value());
}

TEST_F(PreferenceStoreTest, FilesOfAnotherShapeReadAsEmpty) {
  // This is decodable base64, so where a document stores it under "k", a store that skipped the
  // check of format or version would find the key and fail the test.
  const std::string good = cf::encodeBase64(bytesOf("ok"));
  // Among the cases are a version of 2, a version given as the string "1", a list in place of the
  // values object and text after the closing brace. In the last one, C3 opens a two-byte UTF-8
  // sequence but 28 is no continuation byte.
  const std::vector<std::string> documents = {
      "",
      "null",
      "[]",
      "\"text\"",
      "{}",
      R"({"values": {"k": ")" + good + R"("}})",
      R"({"format": "other", "version": 1, "values": {"k": ")" + good + R"("}})",
      R"({"format": "zelkor-preferences", "version": 2, "values": {"k": ")" + good + R"("}})",
      R"({"format": "zelkor-preferences", "version": "1", "values": {"k": ")" + good + R"("}})",
      R"({"format": "zelkor-preferences", "version": 1, "values": [")" + good + R"("]})",
      R"({"format": "zelkor-preferences", "version": 1, "values": {"k": ")" + good + R"("}} x)",
      "{\"format\": \"zelkor-preferences\", \"version\": 1, \"values\": {\"k\": \"\xC3\x28\"}}",
  };
  for (const std::string& text : documents) {
    writeText(file_, text);
    PreferenceStore store(file_);
    EXPECT_FALSE(store.copyValue("k").has_value()) << text;
  }
}

TEST_F(PreferenceStoreTest, ADamagedEntryCostsOnlyItself) {
  // The header is right, so faults inside "values" are judged entry by entry. "QQ=" has three
  // characters where base64 needs groups of four, and the "QQ==" inside the object must not be
  // picked up as that key's value.
  writeText(file_, R"({"format": "zelkor-preferences", "version": 1, "values": {
      "good": ")" + cf::encodeBase64(bytesOf("fine")) +
                       R"(",
      "not base64": "***",
      "bad padding": "QQ=",
      "number": 12,
      "object": {"data": "QQ=="}}})");
  PreferenceStore store(file_);
  EXPECT_EQ(store.copyValue("good"), bytesOf("fine"));
  for (const char* key : {"not base64", "bad padding", "number", "object"}) {
    EXPECT_FALSE(store.copyValue(key).has_value()) << key;
  }
}

TEST_F(PreferenceStoreTest, ReadingGarbageNeverCrashes) {
  // A valid file to mutate, so that many inputs get deep into the parser.
  {
    PreferenceStore writer(file_);
    writer.setValue("org.zelkor.tarrow_info_color", bytesOf("zelkor-color 1 rgb 0 0.15 0.8 1"));
    writer.setValue("org.zelkor.tarrow_readout_color",
                    bytesOf("zelkor-color 1 rgb 0.8 0.65 0.2 1"));
    ASSERT_TRUE(writer.synchronize());
  }
  const std::string valid = readText(file_);
  // The fixed seed repeats the same inputs on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    // The 600 rounds split evenly by remainder: 0 gives purely random bytes, 1 gives the valid
    // file with some bytes overwritten, and 2 does the same and then cuts it short.
    if (round % 3 == 0) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 2048)(random);
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(byte(random));
    } else {
      text = valid;
      const int flips = std::uniform_int_distribution<int>(1, 8)(random);
      for (int f = 0; f < flips; ++f) {
        // size() - 1 needs text that is not empty, since zero would wrap to a huge bound; valid
        // comes from a file just written with two keys.
        const std::size_t at =
            std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
        text[at] = static_cast<char>(byte(random));
      }
      if (round % 3 == 2)
        text.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(random));
    }
    writeText(file_, text);
    PreferenceStore store(file_);
    const std::optional<CFPreferencesData> info = store.copyValue("org.zelkor.tarrow_info_color");
    // A damaged file may still parse, so either outcome is allowed. Base64 turns four characters
    // into three bytes, so a decoded value can never be longer than the text it came from.
    if (info) {
      EXPECT_LE(info->size(), text.size());
    }
    store.setValue("written", bytesOf("after garbage"));
    // Whatever the file held, the next write has to succeed, and the new store below has to read
    // it back from disk.
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(PreferenceStore(file_).copyValue("written"), bytesOf("after garbage"));
  }
  // Nesting far deeper than any preferences file.
  writeText(file_, std::string(100000, '[') + std::string(100000, ']'));
  // The brackets are balanced, so depth is the difficulty: a parser that called itself once per
  // level could run out of stack at 100000 levels.
  EXPECT_FALSE(PreferenceStore(file_).copyValue("written").has_value());
  // JSON wants a quoted key or a closing brace after '{', so the second character is already an
  // error.
  writeText(file_, std::string(100000, '{'));
  EXPECT_FALSE(PreferenceStore(file_).copyValue("written").has_value());
}

TEST_F(PreferenceStoreTest, ThingsThatAreNotFilesReadAsEmpty) {
  fs::create_directories(file_);  // a folder where the file should be
  PreferenceStore onFolder(file_);
  EXPECT_FALSE(onFolder.copyValue("k").has_value());
  onFolder.setValue("k", bytesOf("v"));
  // The folder must not be removed to make room. The synchronise reports failure, and the checks
  // below expect the value still readable, no temporary left and the folder in place.
  EXPECT_FALSE(onFolder.synchronize());
  EXPECT_EQ(onFolder.copyValue("k"), bytesOf("v"));  // still held in memory
  EXPECT_TRUE(strayFiles(folder_).empty());
  EXPECT_TRUE(fs::is_directory(file_));
  // Frees the path for the pipe; remove succeeds on a folder only while it is empty.
  fs::remove(file_);

  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);  // a pipe nobody writes: must not block
  // Opening a pipe for ordinary reading waits until some process opens it for writing, so a store
  // that did so would hang here rather than fail.
  EXPECT_FALSE(PreferenceStore(file_).copyValue("k").has_value());
}

TEST_F(PreferenceStoreTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  PreferenceStore store(file_);
  store.setValue("before", bytesOf("intact"));
  ASSERT_TRUE(store.synchronize());
  const std::string before = readText(file_);

  // A file-size limit makes the write of the temporary fail part-way, whoever runs the test.
  store.setValue("large", CFPreferencesData(1 << 20, 0x5A));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // 65536 bytes, far below the 1398104 characters that 1048576 bytes take in base64. Only the soft
  // limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 64 * 1024;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
  // the write fails with an error that the store can report.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are restored, so the limit
  // cannot affect the test's own output or later writes.
  const bool synchronized = store.synchronize();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(synchronized);
  EXPECT_EQ(readText(file_), before);
  EXPECT_TRUE(strayFiles(folder_).empty());
  EXPECT_EQ(PreferenceStore(file_).copyValue("before"), bytesOf("intact"));
  // A failed synchronise must not drop the pending value: it is still held in full, which the
  // retry below depends on.
  EXPECT_EQ(store.copyValue("large")->size(), std::size_t{1} << 20);

  // The change stayed pending and goes out with the next synchronise.
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(PreferenceStore(file_).copyValue("large")->size(), std::size_t{1} << 20);
  EXPECT_TRUE(strayFiles(folder_).empty());
}

TEST_F(PreferenceStoreTest, AFolderThatCannotBeMadeFailsTheSynchronise) {
  // A regular file stands where a parent folder is needed. Unlike permission bits, this stops the
  // creation of "zelkor" even when the test runs as root.
  writeText(root_ / "config", "a file, not a folder");
  const fs::path file = root_ / "config" / "zelkor" / "preferences.json";
  PreferenceStore store(file);
  store.setValue("k", bytesOf("v"));
  EXPECT_FALSE(store.synchronize());
  EXPECT_EQ(store.copyValue("k"), bytesOf("v"));
}

TEST_F(PreferenceStoreTest, ATemporaryLeftByACrashedWriterIsCleanedUp) {
  writeText(folder_ / ".preferences.json.AbC123", "{\"half\": ");
  writeText(folder_ / "unrelated.txt", "kept");
  PreferenceStore store(file_);
  store.setValue("k", bytesOf("v"));
  ASSERT_TRUE(store.synchronize());
  // strayFiles would report both files, so the exact list catches a leftover that stayed as well
  // as an unrelated neighbour that was deleted.
  EXPECT_EQ(strayFiles(folder_), std::vector<std::string>{"unrelated.txt"});
}

TEST_F(PreferenceStoreTest, KeysThatAreNotUTF8AreRefused) {
  PreferenceStore store(file_);
  // In order: a byte that never occurs in UTF-8, a sequence cut short, an overlong form of '/',
  // the surrogate U+D800, and U+110000, one past the last code point.
  for (const char* key : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(store.setValue(key, bytesOf("v")));
    EXPECT_FALSE(store.copyValue(key).has_value());
  }
  // A refused key leaves no pending change behind, so there is nothing to write and the call
  // succeeds.
  EXPECT_TRUE(store.synchronize());
}

TEST_F(PreferenceStoreTest, WithoutALocationValuesLiveInMemoryOnly) {
  // Run from the temporary folder, so that a write to a relative path would show up here.
  const fs::path previous = fs::current_path();
  fs::current_path(root_);
  {
    // Both variables have to go, because HOME is the fallback when XDG_CONFIG_HOME is unset.
    ScopedEnvironment noXdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment noHome("HOME", nullptr);
    ASSERT_FALSE(PreferenceStore::defaultFile().has_value());
    PreferenceStore store(PreferenceStore::defaultFile());
    store.setValue("k", bytesOf("v"));
    EXPECT_EQ(store.copyValue("k"), bytesOf("v"));
    // With no location, a pending change has nowhere to go, so this returns false, and the value
    // must stay readable in memory.
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(store.copyValue("k"), bytesOf("v"));
    store.setValue("k", std::nullopt);
    EXPECT_FALSE(store.copyValue("k").has_value());
  }
  // The working directory has to leave root_ before TearDown deletes it.
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST(PreferenceLocation, FollowsTheXdgLayout) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> file;
  };
  // A null means the variable is unset. An absolute XDG_CONFIG_HOME is used directly; an unset,
  // empty or relative one falls back to ".config" under HOME, which must be absolute too. So
  // "relative/config" with "/home/u" gives "/home/u/.config/zelkor/preferences.json".
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/zelkor/preferences.json"},
      {"/x/config", nullptr, "/x/config/zelkor/preferences.json"},
      {nullptr, "/home/u", "/home/u/.config/zelkor/preferences.json"},
      {"", "/home/u", "/home/u/.config/zelkor/preferences.json"},
      {"relative/config", "/home/u", "/home/u/.config/zelkor/preferences.json"},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {"relative", "also/relative", std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnvironment home("HOME", c.home);
    const std::optional<fs::path> file = PreferenceStore::defaultFile();
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    // Stops on a mismatch, so that c.file is known to hold a value when it is dereferenced below.
    ASSERT_EQ(file.has_value(), c.file.has_value());
    if (file) {
      EXPECT_EQ(file->string(), *c.file);
    }
  }
}

// The only test that touches the process-wide store: it reads the environment once.
TEST_F(PreferenceStoreTest, ThePlatformCallsUseTheUsersFile) {
  // Must be set before the first use of shared(), which settles its path then. The folder is the
  // fixture's, so file_ names the same file.
  ScopedEnvironment xdg("XDG_CONFIG_HOME", (root_ / "config").c_str());
  const char* app = kCFPreferencesAnyApplication;
  const char* user = kCFPreferencesCurrentUser;
  const char* host = kCFPreferencesCurrentHost;
  // An assertion rather than an expectation: if the shared store pointed anywhere else, the calls
  // below would write to the user's real preferences.
  ASSERT_EQ(PreferenceStore::shared().file(),
            std::optional<fs::path>(root_ / "config" / "zelkor" / "preferences.json"));

  EXPECT_FALSE(CFPreferencesCopyValue("org.zelkor.k", app, user, host).has_value());
  const CFPreferencesData value = bytesOf("value");
  CFPreferencesSetValue("org.zelkor.k", &value, app, user, host);
  CFPreferencesSetValue("org.zelkor.gone", &value, app, user, host);
  // A null value pointer removes the key, the counterpart of nullopt in setValue.
  CFPreferencesSetValue("org.zelkor.gone", nullptr, app, user, host);
  EXPECT_EQ(CFPreferencesCopyValue("org.zelkor.k", app, user, host), value);
  EXPECT_FALSE(CFPreferencesCopyValue("org.zelkor.gone", app, user, host).has_value());
  ASSERT_TRUE(CFPreferencesSynchronize(app, user, host));
  EXPECT_EQ(PreferenceStore(file_).copyValue("org.zelkor.k"), value);

  // Only the one domain is kept; nulls change nothing.
  const CFPreferencesData other = bytesOf("other");
  // Each of these five calls has one argument outside the supported domain or null. None may store
  // "other", which the read after them confirms.
  CFPreferencesSetValue("org.zelkor.k", &other, kCFPreferencesCurrentApplication, user, host);
  CFPreferencesSetValue("org.zelkor.k", &other, app, kCFPreferencesAnyUser, host);
  CFPreferencesSetValue("org.zelkor.k", &other, app, user, kCFPreferencesAnyHost);
  CFPreferencesSetValue("org.zelkor.k", &other, nullptr, user, host);
  CFPreferencesSetValue(nullptr, &other, app, user, host);
  EXPECT_EQ(CFPreferencesCopyValue("org.zelkor.k", app, user, host), value);
  EXPECT_FALSE(CFPreferencesCopyValue("org.zelkor.k", kCFPreferencesCurrentApplication, user, host)
                   .has_value());
  EXPECT_FALSE(CFPreferencesCopyValue(nullptr, app, user, host).has_value());
  EXPECT_FALSE(CFPreferencesSynchronize(app, kCFPreferencesAnyUser, host));
  EXPECT_FALSE(CFPreferencesSynchronize(app, user, nullptr));

  // The identifiers are compared by content: a copy from another module works as well.
  const std::string appCopy = app;
  // The copy has the same text at another address, so comparing the identifiers as pointers would
  // fail here.
  EXPECT_EQ(CFPreferencesCopyValue("org.zelkor.k", appCopy.c_str(), user, host), value);
}

TEST(Base64, MatchesTheStandardVectors) {
  // "f" is 01100110: the first six bits give 25, 'Z', and the other two, filled up with zeros,
  // give 32, 'g', followed by two padding signs. The last pair needs '/', which the URL-safe
  // alphabet replaces.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE", "//4="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(cf::encodeBase64(bytesOf(plain)), encoded);
    EXPECT_EQ(cf::decodeBase64(encoded), bytesOf(plain)) << encoded;
  }
  std::mt19937 random(7);
  // Lengths 0 to 63 meet all three remainders modulo 3, and with them each amount of padding.
  for (std::size_t length = 0; length < 64; ++length) {
    CFPreferencesData bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(cf::decodeBase64(cf::encodeBase64(bytes)), bytes) << length;
  }
}

TEST(Base64, RefusesMalformedText) {
  // "Zh==" and "Zm9=" have the right length, but the bits left over before the padding are not
  // zero. Accepting them would give one value several spellings: 'h' is 100001, where "Zg==" has
  // 100000 for the same byte. The others have a wrong length, misplaced padding or characters
  // outside the alphabet, blanks and line ends included.
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zh==", "Zm9=", "Zm9v!AAA", "=Zm9",
                           "Zm=v", "Zg==Zm9v", "Zm9v\n", " Zm9v", "Zm-_"}) {
    EXPECT_FALSE(cf::decodeBase64(text).has_value()) << text;
  }
}

}  // namespace
