// zelkor-editor as users run it, on the test's private X server: the pictures it writes (the
// README shows two of them), the window it shows and closing it, and what it says when a value,
// the display, the bundle or a piece of the editor is wrong or missing.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/editor_x11/editor_pictures.h"

// Last: Xlib's macros (None, Status, Bool ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// POSIX leaves this declaration to the program. The child's environment is built from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace editor_pictures;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, not an error, so a check on the text fails
// instead of the read.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A folder of the test program's own, removed when the program ends.
const fs::path& scratch() {
  // The folder is made on the first call and shared by all later ones. mkdtemp writes the unique
  // name over the six X's in place, which is why it gets the string's own mutable buffer.
  static const fs::path dir = [] {
    std::string d = (fs::temp_directory_path() / "zelkor-editor-program-test-XXXXXX").string();
    if (::mkdtemp(d.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(d);
  }();
  return dir;
}

class ScratchRemoval : public ::testing::Environment {
 public:
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(scratch(), ec);
  }
};
// Registration happens while globals are initialised, before the tests run. GoogleTest owns the
// object from then on; the pointer exists only to give the call a place at namespace scope.
[[maybe_unused]] ::testing::Environment* const scratch_removal =
    ::testing::AddGlobalTestEnvironment(new ScratchRemoval);

/// zelkor-editor started with `arguments`; its output goes to files read once it has ended.
/// `environment` replaces variables (a value) or removes them (no value); the preferences
/// always go to the scratch folder.
class EditorProcess {
 public:
  explicit EditorProcess(const std::vector<std::string>& arguments,
                         std::map<std::string, std::optional<std::string>> environment = {}) {
    static int serial = 0;
    // The number keeps the output files of different runs apart, so two processes alive at once
    // cannot write into each other's.
    const std::string stem = "run-" + std::to_string(++serial);
    out_file = scratch() / (stem + ".stdout");
    err_file = scratch() / (stem + ".stderr");
    // emplace adds the entry only if the caller gave none. The folder is the same for all runs of
    // this program, so editors started one after another share their preferences.
    environment.emplace("XDG_CONFIG_HOME", (scratch() / "config").string());

    std::vector<std::string> argv_strings{ZELKOR_EDITOR_PROGRAM};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into argv_strings, so they are taken only once that vector is complete: a
    // later insertion could move the strings and leave them dangling. The list must end in a null
    // pointer.
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // An inherited variable named in `environment` is dropped here whether it is to be replaced
      // or removed, so no name appears twice. With DISPLAY mapped to no value, the loop below adds
      // nothing back and the child starts without it.
      if (!environment.contains(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
    }
    for (const auto& [name, value] : environment) {
      if (value) env_strings.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The output goes to files and not pipes, so the child can never block on a full pipe while
    // nobody reads. Standard input is empty, so a read from it ends at once.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn takes argv[0] as a path and does not search PATH. ADD_FAILURE is used because
    // the ASSERT macros return from the function, which a constructor does not allow. With pid at
    // -1, wait() and the destructor leave the process alone.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot run " << ZELKOR_EDITOR_PROGRAM;
      pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }

  ~EditorProcess() {
    // A positive pid means the child has not been reaped yet, for example when an ASSERT left the
    // test early. Killing and reaping it keeps editors and zombies from outliving the test.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  /// Waits (generously) for the program to end and returns its exit status; -1 when it did
  /// not end in time (it is killed then).
  int wait(double seconds = 120.0) {
    if (pid <= 0) return -1;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    // The child is polled every 10 ms, because waitpid has no timeout of its own. Its state is
    // looked at before the deadline, so a child that has ended is still reported properly when
    // time has just run out.
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        // Once reaped, the pid may be given to another process. Forgetting it keeps the destructor
        // from killing a stranger.
        pid = -1;
        // Death by a signal is reported as the shell does it: SIGSEGV, number 11, gives 139. That
        // keeps a crash apart from the program's own statuses 0, 1 and 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The file is read anew on each call, so while the child still runs this gives what it has
  // written so far. The window test uses that for its failure message.
  std::string out() const { return read_text(out_file); }
  std::string err() const { return read_text(err_file); }

 private:
  pid_t pid = -1;
  fs::path out_file, err_file;
};

struct Result {
  int exit_code = -1;
  std::string out, err;
};

Result run_editor(const std::vector<std::string>& arguments,
                  std::map<std::string, std::optional<std::string>> environment = {}) {
  EditorProcess process(arguments, std::move(environment));
  Result r;
  // The wait comes before the reads, so the texts are complete. An exit code of -1 stands for a
  // program that could not be started or ran out of time.
  r.exit_code = process.wait();
  r.out = process.out();
  r.err = process.err();
  return r;
}

/// A PNG file's pixels, read with Cairo.
class Picture {
 public:
  explicit Picture(const fs::path& path)
      : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Cairo returns a surface in an error state, not null, when the file is missing or is no PNG.
  // The pixels must not be read before this has returned true.
  bool valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // Each pixel is one 32-bit number in the machine's byte order with red in bits 16 to 23, green
  // in 8 to 15 and blue in 0 to 7; the top byte is ignored. The coordinates are not checked, so
  // they must lie inside the picture.
  Colour at(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t p = 0;
    std::memcpy(&p, data + y * stride + x * 4, sizeof(p));
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
  }
  Colour at(Place place, double scale) const {
    // At scale 2 the background place (5, 235) becomes column 10 and row (470 - 235) * 2 = 470.
    const auto [x, y] = pixel_of(place, scale);
    return at(x, y);
  }
  /// How many pixels of the area (window points) differ from the other picture's.
  int differences_in(const Picture& other, Area a, double scale) const {
    int count = 0;
    const int x0 = static_cast<int>(a.x * scale), x1 = static_cast<int>((a.x + a.width) * scale);
    // An area's y is its bottom edge measured upwards, while rows count down from the top. The
    // first effect menu (y 354, height 18) therefore covers rows 470 - 354 - 18 = 98 up to but not
    // including 116. Both pictures must have the same scale and contain the whole area.
    const int y0 = static_cast<int>((kEditorHeight - a.y - a.height) * scale);
    const int y1 = static_cast<int>((kEditorHeight - a.y) * scale);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) count += at(x, y) == other.at(x, y) ? 0 : 1;
    }
    return count;
  }

 private:
  cairo_surface_t* surface;
};

const fs::path kBundle = ZELKOR_LV2_BUNDLE_DIR;
const fs::path kScreenshots = ZELKOR_SCREENSHOT_DIR;

// ---- pictures -----------------------------------------------------------------------------------

/// Puts `picture` (checked) in the screenshot folder as `name`, replacing what is there in
/// one step: another test run of this build may be reading or writing the same name.
void publish(const fs::path& picture, const std::string& name) {
  fs::create_directories(kScreenshots);
  // The staging file lies in the target folder because a rename replaces a file in one step only
  // within one file system. The process id in its name keeps two test programs from writing the
  // same staging file.
  const fs::path staging = kScreenshots / ("." + name + "." + std::to_string(::getpid()));
  fs::copy_file(picture, staging, fs::copy_options::overwrite_existing);
  fs::rename(staging, kScreenshots / name);
}

TEST(EditorProgram, WritesPicturesOfTheEditorAtOneAndTwoPixelsPerPoint) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const std::string name = scale == 1.0 ? "zelkor-editor.png" : "zelkor-editor@2x.png";
    const fs::path png = scratch() / name;
    std::error_code ec;
    // A picture left by an earlier pass must not stand in for one this run failed to write.
    fs::remove(png, ec);
    const Result r = run_editor({"--set", "Effect Type One=Chorus", "--scale",
                                 scale == 1.0 ? "1" : "2", "--screenshot", png.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Picture picture(png);
    ASSERT_TRUE(picture.valid()) << png;
    EXPECT_EQ(picture.width(), static_cast<int>(kEditorWidth * scale));
    EXPECT_EQ(picture.height(), static_cast<int>(kEditorHeight * scale));
    EXPECT_PRED1(is_editor_blue, picture.at(kBackground, scale));
    EXPECT_PRED1(is_amber, picture.at(kPanelBelowKnob, scale));
    EXPECT_PRED1(is_amber, picture.at(kPanelAboveKnob, scale));
    // The editor opens with the split frequency selected: its caps alone are green.
    EXPECT_PRED1(is_cap_green, picture.at(kFrequencyLeftCap, scale));
    EXPECT_PRED1(is_cap_green, picture.at(kFrequencyRightCap, scale));
    EXPECT_PRED1(is_grey, picture.at(kResonanceLeftCap, scale));
    EXPECT_PRED1(is_grey, picture.at(kResonanceRightCap, scale));
    publish(png, name);
  }
}

TEST(EditorProgram, AnEffectTypeSetOnTheCommandLineShowsInItsMenuOnly) {
  const fs::path plain = scratch() / "plain.png";
  const fs::path chorus = scratch() / "chorus.png";
  const fs::path by_index = scratch() / "by-index.png";
  // This run without settings is the reference: the other pictures are judged by where they differ
  // from it.
  ASSERT_EQ(run_editor({"--screenshot", plain.string()}).exit_code, 0);
  ASSERT_EQ(
      run_editor({"--set", "Effect Type One=Chorus", "--screenshot", chorus.string()}).exit_code,
      0);
  // The same choice by the parameter's id and the choice's index.
  ASSERT_EQ(run_editor({"--set", "1=4", "--screenshot", by_index.string()}).exit_code, 0);
  Picture a(plain), b(chorus), c(by_index);
  ASSERT_TRUE(a.valid() && b.valid() && c.valid());
  // The menu covers 135 by 18 points, 2430 pixels at this scale. Asking for more than 50 changed
  // ones needs a different title, not a few stray pixels, without depending on the font.
  EXPECT_GT(a.differences_in(b, kEffectOneMenu, 1.0), 50) << "the first menu shows Chorus";
  EXPECT_EQ(a.differences_in(b, kEffectTwoMenu, 1.0), 0) << "the second menu is untouched";
  // The whole window is compared, so setting by name and setting by number must lead to the same
  // editor and not just the same menu.
  EXPECT_EQ(b.differences_in(c, Area{0, 0, kEditorWidth, kEditorHeight}, 1.0), 0);
}

TEST(EditorProgram, TheSyncMenusShowTheSyncSettingsAndRateFollowsTheTempo) {
  // The editor writes the synced picture straight into this folder, so it has to exist before the
  // program starts.
  fs::create_directories(kScreenshots);
  const fs::path plain = scratch() / "plain.png";
  const fs::path rate = scratch() / "rate.png";
  const fs::path synced = kScreenshots / "zelkor-editor-sync.png";
  ASSERT_EQ(run_editor({"--screenshot", plain.string()}).exit_code, 0);
  // This picture has the rate set to 3.2 by hand, which is what the synced strip has to look like.
  // At 96 beats a minute there are 1.6 quarter notes a second, so 3.2 eighths.
  ASSERT_EQ(run_editor({"--set", "Rate One=3.2", "--screenshot", rate.string()}).exit_code, 0);
  // 1/8 at 96 BPM is 3.2 Hz; the Rate set on the command line gives way to it.
  const Result r = run_editor({"--set", "Rate One=7", "--set", "Sync One=1/8", "--set",
                               "Effect Type Two=Chorus", "--tempo", "96", "--screenshot",
                               synced.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Picture a(plain), b(rate), c(synced);
  ASSERT_TRUE(a.valid() && b.valid() && c.valid());
  EXPECT_GT(a.differences_in(c, kSyncOneMenu, 1.0), 30) << "the first sync menu shows 1/8";
  EXPECT_EQ(a.differences_in(c, kSyncTwoMenu, 1.0), 0) << "the second stays Off";
  EXPECT_EQ(b.differences_in(c, kRateOneStrip, 1.0), 0) << "Rate One shows 3.2 Hz";
  // The default rate must look different from 3.2 Hz; otherwise the equality above would hold even
  // if the tempo had no effect.
  EXPECT_GT(a.differences_in(b, kRateOneStrip, 1.0), 0);
}

// ---- the window ---------------------------------------------------------------------------------

/// The top-level window titled `title` once it is on the screen, or 0 after a generous wait.
::Window find_window(Display* display, const std::string& title, double seconds = 60.0) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    // Only direct children of the root are listed, so this relies on a server where no window
    // manager puts the editor's window inside a frame of its own.
    if (XQueryTree(display, XDefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) && name != nullptr) {
          // A window exists before it is shown. Requiring IsViewable makes the caller wait until
          // it is mapped, and until then the search goes round again.
          if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
              attributes.map_state == IsViewable) {
            found = children[i];
          }
          XFree(name);
        }
      }
      // Xlib allocated the list, and each round of polling fetches a new one.
      if (children) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

TEST(EditorProgram, ShowsOneWindowOfTheEditorsSizeAndQuitsWhenItIsClosed) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display (run the test through with_xvfb.sh)";
  // The editor inherits DISPLAY, so it opens on the same server as the test's own connection. If
  // an ASSERT below ends the test early, the destructor stops it.
  EditorProcess editor({});
  const ::Window window = find_window(display, "Zelkor");
  ASSERT_NE(window, 0u) << "no window titled Zelkor appeared\n" << editor.err();
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, static_cast<int>(kEditorWidth));
  EXPECT_EQ(attributes.height, static_cast<int>(kEditorHeight));

  // What a window manager sends for the close button.
  XEvent close{};
  // The close request is a WM_PROTOCOLS client message in format 32, whose data are longs: the
  // first names the protocol, WM_DELETE_WINDOW, and the second is a timestamp. It asks the program
  // to close and leaves the window for it to destroy.
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, here the
  // editor.
  XSendEvent(display, window, False, NoEventMask, &close);
  // Xlib buffers requests. Without the flush the message could stay in this process while wait()
  // runs into its timeout.
  XFlush(display);
  EXPECT_EQ(editor.wait(), 0) << editor.err();
  EXPECT_EQ(editor.err(), "");
  XCloseDisplay(display);
}

// ---- what goes wrong ----------------------------------------------------------------------------

TEST(EditorProgram, BadSettingsAreUsageErrorsThatSayWhatTheParameterAccepts) {
  const fs::path png = scratch() / "never.png";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> said;
  };
  // Each case pairs the arguments with pieces of text that must all appear in the error output:
  // the rejected input, and often the accepted range or choices.
  const Case cases[] = {
      {{"--set", "Rate One=99"}, {"--set \"Rate One=99\"", "0 to 20 Hz"}},
      {{"--set", "Effect Type One=Chrous"}, {"\"Chrous\"", "\"Chorus\"", "\"Analog Pan Flanger\""}},
      {{"--set", "Rate Uno=1"}, {"unknown parameter \"Rate Uno\"", "--list"}},
      {{"--set", "Rate One"}, {"NAME=VALUE"}},
      {{"--set", "Rate One=1", "--set", "Depth One=-3"}, {"Depth One", "0 to 20 ms"}},
      {{"--scale", "9"}, {"--scale"}},
      {{"--set", "Sync One=1/64"}, {"Sync One takes one of \"Off\"", "(got \"1/64\")"}},
      {{"--tempo", "0"}, {"--tempo takes beats per minute from 1 to 999"}},
      {{"--screenshot"}, {"--screenshot"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // A valid output path is added so that the bad setting is the only reason to fail, and a
    // wrongly accepted one would leave a picture behind. The case of a lone --screenshot stays as
    // it is, since the missing value is what it tests.
    if (arguments.front() != "--screenshot") {
      arguments.insert(arguments.end(), {"--screenshot", png.string()});
    }
    std::string command_line;
    for (const std::string& a : c.arguments) command_line += " " + a;
    SCOPED_TRACE(command_line);
    const Result r = run_editor(arguments);
    // Status 2 marks a mistake on the command line; the tests below expect 1 when a display or a
    // piece of the bundle is missing.
    EXPECT_EQ(r.exit_code, 2);
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with the program's name.
    EXPECT_EQ(r.err.rfind("zelkor-editor: ", 0), 0u) << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
  }
}

TEST(EditorProgram, ListsTheParametersWithoutADisplay) {
  // Taking DISPLAY away proves that listing works before, or without, any connection to a server.
  const Result r = run_editor({"--list"}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Split Frequency"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Analog Pan Flanger"), std::string::npos) << r.out;
}

TEST(EditorProgram, AMissingDisplayIsNamed) {
  const fs::path png = scratch() / "never.png";
  Result r = run_editor({"--screenshot", png.string()}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("DISPLAY is not set"), std::string::npos) << r.err;
  // A display that is named but cannot be reached is a different failure from an unset one, and
  // its message must repeat the name.
  r = run_editor({"--screenshot", png.string()}, {{"DISPLAY", ":4242"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\":4242\""), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(png));
}

/// A copy of the bundle's unit module and libraries in a folder of its own, with `editor`
/// deciding what its editor bundle holds.
enum class EditorPart { nothing, unreadable_module, module_without_factory, module_only };

fs::path bundle_with(EditorPart part) {
  // A folder of its own for each call lets a caller remove or add files without changing another
  // case's bundle.
  static int serial = 0;
  const fs::path bundle = scratch() / ("bundle-" + std::to_string(++serial)) / "zelkor.lv2";
  fs::create_directories(bundle);
  for (const char* file : {"Zelkor.so", "QL_FM_Oscillator_Response_View.so", "libzelkor_ui.so",
                           "libzelkor_au_services.so"}) {
    fs::copy_file(kBundle / file, bundle / file);
  }
  // This returns before the editor folder is made, so in this case the folder itself is absent,
  // not merely empty.
  if (part == EditorPart::nothing) return bundle;
  const fs::path editor = bundle / "QLZelkorViewFactory.bundle";
  fs::create_directories(editor);
  const fs::path module = editor / "QLZelkorViewFactory.so";
  switch (part) {
    case EditorPart::unreadable_module:
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // the bundle is used.
      std::ofstream(module) << "not a shared object\n";
      break;
    case EditorPart::module_without_factory:
      // A library that loads but registers no class.
      fs::copy_file(kBundle / "libzelkor_au_services.so", module);
      break;
    // Only module_only arrives here, since `nothing` has returned above. It gets the real module
    // without the interface files, which complete_bundle() adds.
    default:
      fs::copy_file(kBundle / "QLZelkorViewFactory.bundle" / "QLZelkorViewFactory.so", module);
      break;
  }
  return bundle;
}

/// A copy of the whole bundle (its TTL aside) in a folder of its own.
fs::path complete_bundle() {
  const fs::path bundle = bundle_with(EditorPart::module_only);
  for (const char* file : {"QLZelkorView.xml", "QL_Zelkor_Preferences.xml"}) {
    fs::copy_file(kBundle / "QLZelkorViewFactory.bundle" / file,
                  bundle / "QLZelkorViewFactory.bundle" / file);
  }
  return bundle;
}

/// The bundle without the graph module: the editor finds the graph class nowhere else.
fs::path bundle_without_graph_module() {
  const fs::path bundle = complete_bundle();
  // Starting from a complete bundle makes the graph module the single missing piece, so the
  // failure can be put down to it.
  fs::remove(bundle / "QL_FM_Oscillator_Response_View.so");
  return bundle;
}

TEST(EditorProgram, AMissingOrBrokenPieceIsNamed) {
  const fs::path png = scratch() / "never.png";
  struct Case {
    std::string what;
    fs::path bundle;
    std::vector<std::string> said;
  };
  const fs::path nowhere = scratch() / "no-such-bundle";
  const fs::path empty = scratch() / "empty.lv2";
  fs::create_directories(empty);
  // The table is built before the first run, so the bundles are all copied up front. The cases
  // follow the order of loading: bundle, unit module, editor bundle, its module, the class, then
  // the view. The last two give the same messages, because a view without its graph class is not
  // loaded either.
  const Case cases[] = {
      {"no bundle", nowhere, {nowhere.string()}},
      {"no unit module", empty, {empty.string(), "Zelkor.so"}},
      {"no editor bundle", bundle_with(EditorPart::nothing), {"QLZelkorViewFactory.bundle"}},
      {"an unreadable editor module",
       bundle_with(EditorPart::unreadable_module),
       {"cannot open the editor module", "QLZelkorViewFactory.so"}},
      {"no factory class",
       bundle_with(EditorPart::module_without_factory),
       {"provides no class \"QLZelkorViewFactory\""}},
      {"no interface files",
       bundle_with(EditorPart::module_only),
       {"Zelkor: Unable to load nib for view.", "made no view"}},
      {"no graph module",
       bundle_without_graph_module(),
       {"Zelkor: Unable to load nib for view.", "made no view"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run_editor({"--bundle", c.bundle.string(), "--screenshot", png.string()});
    EXPECT_EQ(r.exit_code, 1);
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
  }
}

TEST(EditorProgram, ACopiedBundleWorksWhereverItLies) {
  // Everything the bundle needs is found relative to its modules: the unit's module, the
  // editor's, and the graph module the editor finds by its class name.
  const fs::path bundle = complete_bundle();
  // The second picture comes from the program's default bundle. Both runs share one preferences
  // folder, so stored colours cannot make them differ.
  const fs::path copied = scratch() / "copied.png";
  const fs::path original = scratch() / "original.png";
  const Result r = run_editor({"--bundle", bundle.string(), "--screenshot", copied.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(run_editor({"--screenshot", original.string()}).exit_code, 0);
  Picture a(copied), b(original);
  ASSERT_TRUE(a.valid() && b.valid());
  // Every pixel must match: a copy that started but lost its graphs or part of its layout would
  // not pass.
  EXPECT_EQ(a.differences_in(b, Area{0, 0, kEditorWidth, kEditorHeight}, 1.0), 0);
}

}  // namespace
