// zelkor-gallery: draws every widget of the editor, and the unit's oscillator graph, in its
// characteristic states with the headless view layer, one PNG per picture, plus one sheet
// that lays them all out on the amber panel with captions.
//
//   zelkor-gallery [--scale S] [--with-1x] [OUTPUT_DIR]   (default OUTPUT_DIR: build/gallery)
//
// Pictures are drawn at S pixels per point (default 2, for readability); --with-1x adds a
// 1x set in OUTPUT_DIR/1x. The file index.txt lists every picture (file name, a tab, its
// caption), the sheet last.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Box.h"
#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Volume_Response_View.h"
#include "editor/QL_Zelkor_Panel_View.h"
#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Headless.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using gfx::Rect;

// The editor's configured colours, so that the pictures look as the widgets do in use.
const ui::Color kInfoColor = ui::Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0);
const ui::Color kReadoutColor = ui::Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0);
const ui::Color kTitleColor = ui::Color::colorWithDeviceRed(0.95, 0.95, 0.95, 0.67);
const ui::Color kGraphColor = ui::Color::colorWithDeviceRed(0.2, 0.3, 0.8, 0.666);

const char* const kEffectTypes[] = {
    "Tremolo", "Vibrato",        "Pan",         "Pan Vibrato",
    "Chorus",  "Analog Chorus",  "Pan Chorus",  "Analog Pan Chorus",
    "Flanger", "Analog Flanger", "Pan Flanger", "Analog Pan Flanger"};

/// One picture: a view in the state to show, and whatever keeps that state alive (a window
/// holding a press, a pop-up button). `release` ends the state (a held press is let go).
struct Shot {
  // Becomes the file name with ".png" added, so it must differ from every other shot's in all
  // rows: a repeat would overwrite the earlier picture.
  std::string name;
  // Printed under the picture on the sheet and written to index.txt, where a line break in it
  // would split the entry.
  std::string caption;
  std::shared_ptr<ui::View> view;
  std::shared_ptr<ui::Window> window;
  // Owns the menu's pop-up button, so that it lives as long as the picture whatever the menu view
  // itself holds on to.
  std::vector<std::shared_ptr<ui::Object>> keep;
  // Empty when no press is held, so it has to be tested before it is called.
  std::function<void()> release;
};

/// A group of pictures shown as one row of the sheet.
struct Row {
  // Heads the row on the sheet and also goes before each caption in index.txt, as in "Big knob:
  // minimum".
  std::string title;
  std::vector<Shot> shots;
};

Rect frame_of(double w, double h) { return {0, 0, w, h}; }

// Leaves window, keep and release empty, which is enough for a view that holds its state by
// itself; menu_shot fills them in afterwards.
Shot shot(std::string name, std::string caption, std::shared_ptr<ui::View> view) {
  Shot s;
  s.name = std::move(name);
  s.caption = std::move(caption);
  s.view = std::move(view);
  return s;
}

// ---- the widgets in their states ---------------------------------------------------------

Row labels_and_buttons() {
  Row row{"Label and button", {}};
  // Neither colours nor a description are set, so this shows the view's own starting look beside
  // the configured one.
  row.shots.push_back(
      shot("label-fresh", "label, fresh", std::make_shared<QL_Label_View>(frame_of(120, 18))));
  auto label = std::make_shared<QL_Label_View>(frame_of(120, 18));
  const std::string effect_one = "Effect One";
  label->set_colors_for_info(&kInfoColor);
  label->set_description(&effect_one);
  row.shots.push_back(shot("label", "label \"Effect One\"", label));

  auto button = std::make_shared<QL_Button_View>(frame_of(200, 24));
  const std::string title = "Zelkor";
  button->set_colors_for_info(&kTitleColor);
  button->set_description(&title);
  row.shots.push_back(shot("button", "title button", button));
  return row;
}

std::shared_ptr<QL_Parameter_Control_View> parameter_control(const char* description,
                                                             double minimum, double maximum,
                                                             double value, int scale_type,
                                                             bool selected) {
  // The control gets its range and scale before its current value. A scale_type of 1 goes with the
  // 40 to 16000 frequency range, which the knob pictures caption as logarithmic; the other
  // controls use 0.
  auto control = std::make_shared<QL_Parameter_Control_View>(frame_of(120, 30));
  control->set_colors_for_readout(&kReadoutColor, &kInfoColor);
  control->set_values_minimum(minimum, maximum, value, scale_type);
  control->set_current_value(value);
  control->set_description(description);
  control->set_selected(selected);
  return control;
}

Row parameter_controls() {
  Row row{"Parameter control", {}};
  row.shots.push_back(shot("parameter-control", "not selected",
                           parameter_control("Resonance", 0, 1, 0.5, 0, false)));
  row.shots.push_back(shot("parameter-control-selected", "selected",
                           parameter_control("Frequency (Hz)", 40, 16000, 1200, 1, true)));
  row.shots.push_back(shot("parameter-control-negative", "negative value",
                           parameter_control("Level One (dB)", -80, 12, -12, 0, false)));
  row.shots.push_back(shot("parameter-control-fresh", "fresh",
                           std::make_shared<QL_Parameter_Control_View>(frame_of(120, 30))));
  return row;
}

/// A menu in a window of its own, so that a press can be synthesized and held.
Shot menu_shot(std::string name, std::string caption, int press /* -1 left, 0 none, 1 right */) {
  auto menu = std::make_shared<QL_Menu_View>(frame_of(150, 20));
  auto button = std::make_shared<ui::PopUpButton>(frame_of(150, 20));
  menu->set_menu_button(button);
  // Emptied first, so that index 0 selected below is the first of the effect types.
  menu->remove_all_items();
  for (const char* type : kEffectTypes) menu->append_item(type);
  menu->set_colors_for_line(&kReadoutColor);
  menu->select_index(0);

  // The menu pointer is copied here, not moved, because the window takes the same view as its
  // content below.
  Shot s = shot(std::move(name), std::move(caption), menu);
  s.keep.push_back(button);
  s.window = std::make_shared<ui::Window>(frame_of(150, 20), ui::borderlessWindowMask,
                                          ui::BackingStoreType::buffered, false);
  s.window->setContentView(menu);
  if (press != 0) {
    // Both points lie 7 in from an end of the 150-point menu (150 - 7 = 143) and at half its
    // height of 20, so each falls on a cap.
    const gfx::Point where{press < 0 ? 7.0 : 143.0, 10.0};
    auto events = std::make_shared<ui::EventSynthesizer>(*s.window);
    events->mouseDown(where);  // held: the picture shows the pressed cap
    // The lambda shares ownership of the synthesizer, which therefore outlives this function. The
    // synthesizer was built on the window object itself, so the Shot has to keep that window until
    // the release has run.
    s.release = [events, where] { events->mouseUp(where); };
  }
  return s;
}

Row menus() {
  Row row{"Menu view", {}};
  row.shots.push_back(menu_shot("menu", "idle", 0));
  row.shots.push_back(menu_shot("menu-left-pressed", "left cap pressed (back to the last)", -1));
  row.shots.push_back(menu_shot("menu-right-pressed", "right cap pressed (next)", 1));
  return row;
}

std::shared_ptr<QL_Big_Knob_View> knob(double minimum, double maximum, double value,
                                       int scale_type) {
  // The third argument is the minimum here, where parameter_control passes the value itself; the
  // position shown comes from set_current_value.
  auto k = std::make_shared<QL_Big_Knob_View>(frame_of(110, 110));
  k->set_values_minimum(minimum, maximum, minimum, scale_type);
  k->set_current_value(value);
  return k;
}

Row knobs() {
  Row row{"Big knob", {}};
  row.shots.push_back(shot("knob-minimum", "minimum", knob(0, 1, 0, 0)));
  row.shots.push_back(shot("knob-middle", "middle", knob(0, 1, 0.5, 0)));
  row.shots.push_back(shot("knob-maximum", "maximum", knob(0, 1, 1, 0)));
  // The middle of a logarithmic range is the geometric mean of its ends: 40 * 16000 = 640000,
  // whose root is 800. The pointer should stand where the linear knob's does at 0.5.
  row.shots.push_back(shot("knob-log-middle", "log 40..16000 at 800 (top)",
                           knob(40, 16000, std::sqrt(40.0 * 16000.0), 1)));
  // A little past the middle: ln(1200 / 40) / ln(16000 / 40) is about 0.57 of the way.
  row.shots.push_back(shot("knob-log-1200", "log 40..16000 at 1200", knob(40, 16000, 1200, 1)));
  return row;
}

Shot graph_shot(float index, float factor) {
  auto graph = std::make_shared<QL_FM_Oscillator_Response_View>(frame_of(120, 40));
  graph->set_text_color(&kReadoutColor);
  graph->set_curve_color(&kGraphColor, &kGraphColor);
  graph->set_y_minimum(-1.1f, 1.1f);
  graph->set_modulation_index(index);
  graph->set_modulation_factor(factor);
  // std::to_string writes six decimals, so trailing zeros are cut, then a point left bare: 0.5
  // goes from "0.500000" to "0.5", and 10 from "10.000000" over "10." to "10". The point stops the
  // search, so zeros before it are kept.
  auto number = [](float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  const std::string m = number(index);
  const std::string beta = number(factor);
  // Index 3 with factor 0.5 gives the name "graph-m3-b0.5"; two settings that agree to six
  // decimals would share a file.
  return shot("graph-m" + m + "-b" + beta, "index " + m + ", factor " + beta, graph);
}

Row graphs() {
  Row row{"Oscillator response graph", {}};
  const std::pair<float, float> settings[] = {{0, 1}, {1, 1}, {3, 0.5f}, {5, 2.5f}, {10, 7}};
  for (const auto& [index, factor] : settings) row.shots.push_back(graph_shot(index, factor));
  // Without the editor's colours: the translucent blue fill alone.
  auto plain = std::make_shared<QL_FM_Oscillator_Response_View>(frame_of(120, 40));
  // Only the index is set; the factor, the y range and the text colour stay as the view starts
  // with them.
  plain->set_modulation_index(1.0f);
  row.shots.push_back(shot("graph-uncoloured", "no fill colour: blue fallback", plain));
  return row;
}

Row volumes() {
  Row row{"Volume response view", {}};
  // Each level carries its text, because that goes straight into the file name: std::to_string
  // would turn 0.1 into "volume-0.100000".
  const std::pair<float, const char*> levels[] = {
      {0.0f, "0"}, {0.1f, "0.1"}, {0.5f, "0.5"}, {1.0f, "1"}, {10.0f, "10"}};
  for (const auto& [level, text] : levels) {
    auto volume = std::make_shared<QL_Volume_Response_View>(frame_of(120, 20));
    volume->set_level(level);
    row.shots.push_back(shot(std::string("volume-") + text, std::string("level ") + text, volume));
  }
  return row;
}

Row panels() {
  Row row{"Panel, box and entry", {}};
  row.shots.push_back(
      shot("panel", "panel view", std::make_shared<QL_Zelkor_Panel_View>(frame_of(200, 100))));

  // The box is an outline over what lies behind it: shown on the panel it sits on.
  auto backing = std::make_shared<QL_Zelkor_Panel_View>(frame_of(170, 100));
  // Leaves 10 points of panel showing on every side: 10 + 150 + 10 = 170 across and 10 + 80 + 10 =
  // 100 up.
  auto box = std::make_shared<QL_Box>(Rect(10, 10, 150, 80));
  backing->addSubview(box);
  row.shots.push_back(shot("box", "box on a panel", backing));

  auto pop_up = std::make_shared<QL_Pop_Up_View>(frame_of(100, 30));
  // Centred in the 100 by 30 entry view: 10 + 80 + 10 across, 6 + 18 + 6 up.
  auto field = std::make_shared<ui::TextField>(Rect(10, 6, 80, 18));
  ui::NumberFormatter formatter;
  field->setFormatter(formatter);
  pop_up->set_entry_field(field);
  pop_up->set_format_minimum(40.0f, 16000.0f);
  pop_up->set_current_value(1200.0);
  row.shots.push_back(shot("pop-up-entry", "entry view with its field", pop_up));
  return row;
}

// ---- output ------------------------------------------------------------------------------

bool write(const gfx::Image& image, const std::filesystem::path& path) {
  // A failure is reported and returned, not thrown, so the remaining pictures are still written.
  if (image.writePNG(path.string())) return true;
  std::cerr << "zelkor-gallery: cannot write " << path << "\n";
  return false;
}

/// Lays the rows out on one panel, each picture with its caption under it and each row
/// under its title, and draws the pictures in place.
gfx::Image sheet(const std::vector<Row>& rows, double scale) {
  constexpr double kMargin = 30.0;  // clear of the panel's sidebars
  constexpr double kGap = 16.0;
  constexpr double kTitleHeight = 18.0;
  constexpr double kCaptionHeight = 14.0;
  constexpr double kCaptionGap = 3.0;
  // Gives captions room under narrow pictures: a 110-point knob gets a 120-point cell and sits 5
  // points in from its left edge.
  constexpr double kMinCellWidth = 120.0;

  // First pass: measures the rows, since the image needs its size before anything is drawn. The
  // drawing pass below repeats the same sums, so a change to the spacing must be made in both.
  double width = 0.0;
  double height = kMargin;
  for (const auto& row : rows) {
    double row_width = 0.0;
    double row_height = 0.0;
    for (const auto& s : row.shots) {
      row_width += std::max(kMinCellWidth, s.view->frame().width()) + kGap;
      row_height = std::max(row_height, s.view->frame().height());
    }
    // Every cell added a gap, and the one after the last is taken off: five knobs give 5 * (120 +
    // 16) - 16 = 664. An empty row would come to -16, which the maximum ignores.
    width = std::max(width, row_width - kGap);
    // For the knobs this is 18 + 110 + 3 + 14 + 16 = 161 points.
    height += kTitleHeight + row_height + kCaptionGap + kCaptionHeight + kGap;
  }
  width += 2 * kMargin;
  // Adds the second margin and drops the gap that the last row left below itself.
  height += kMargin - kGap;

  gfx::Image image(width, height, scale);
  gfx::Context context(image);
  auto background = std::make_shared<QL_Zelkor_Panel_View>(frame_of(width, height));
  // Drawn first, because the titles, pictures and captions go on top of it.
  background->displayIn(context);

  const gfx::Font title_font = ui::Font::titleBarFontOfSize(11.0).gfxFont();
  const gfx::Font caption_font = ui::Font::systemFontOfSize(9.0).gfxFont();
  const gfx::Color ink = gfx::Color::deviceRGB(0.18, 0.1, 0.02, 1.0);

  double top = height - kMargin;  // y grows upwards: rows go down from the top
  for (const auto& row : rows) {
    context.drawText(row.title,
                     Rect(kMargin, top - kTitleHeight, width - 2 * kMargin, kTitleHeight),
                     title_font, ink, gfx::TextAlignment::left);
    top -= kTitleHeight;
    double row_height = 0.0;
    for (const auto& s : row.shots) row_height = std::max(row_height, s.view->frame().height());

    double x = kMargin;
    for (const auto& s : row.shots) {
      const Rect f = s.view->frame();
      const double cell = std::max(kMinCellWidth, f.width());
      // Centred in its cell, the pictures of a row sharing a top edge.
      const double vx = x + (cell - f.width()) / 2;
      const double vy = top - f.height();
      // Saved and restored around each picture, otherwise the translations would add up from one
      // to the next and move the captions too.
      context.saveGState();
      // The frame's own origin is taken off so that the picture lands at vx, vy; it is 0 for
      // frames made by frame_of.
      context.translateCTM(vx - f.x(), vy - f.y());
      s.view->displayIn(context);
      context.restoreGState();
      // Measured from the tallest picture, so the captions of a row share one line even under
      // shorter ones. Each reaches half a gap beyond its cell on both sides, 136 points for a
      // 120-point cell, so neighbouring captions touch but don't overlap.
      context.drawText(s.caption,
                       Rect(x - kGap / 2, top - row_height - kCaptionGap - kCaptionHeight,
                            cell + kGap, kCaptionHeight),
                       caption_font, ink, gfx::TextAlignment::center);
      x += cell + kGap;
    }
    // The title's height has already been taken off above, so this completes the row height of the
    // measuring pass.
    top -= row_height + kCaptionGap + kCaptionHeight + kGap;
  }
  return image;
}

// Returns the exit code for a bad command line, so that callers can return it directly; the help
// option ignores it and ends with 0.
int usage() {
  std::cerr << "usage: zelkor-gallery [--scale S] [--with-1x] [OUTPUT_DIR]\n"
               "Draws every widget in its states into PNG files (default build/gallery),\n"
               "at S pixels per point (default 2).\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out = "build/gallery";
  bool with_1x = false;
  // Needed because out starts with a default and so can't show whether a folder was named.
  bool have_out = false;
  double scale = 2.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--with-1x") {
      with_1x = true;
    } else if (arg == "--scale") {
      if (i + 1 == argc) return usage();
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      // "2x" leaves end on the x and is refused. An empty value parses as 0 and fails the range.
      // The range test is negated as a whole so that "nan", which strtod accepts, fails it too.
      if (*end != '\0' || !(scale >= 0.25 && scale <= 8.0)) return usage();
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (arg.empty() || arg[0] == '-' || have_out) {
      // Unknown options, an empty argument and a second folder end here. A folder whose name
      // begins with a dash has to be given as "./-name".
      return usage();
    } else {
      out = arg;
      have_out = true;
    }
  }

  try {
    // Does nothing for a folder that exists; a failure throws and ends in the handler below with
    // exit code 1.
    std::filesystem::create_directories(out);
    if (with_1x) std::filesystem::create_directories(out / "1x");

    // Holds all shots until the end, since each view is drawn for its own file and again for the
    // sheet. The order here is the order on the sheet, top down, and in the index.
    std::vector<Row> rows;
    rows.push_back(labels_and_buttons());
    rows.push_back(parameter_controls());
    rows.push_back(menus());
    rows.push_back(knobs());
    rows.push_back(graphs());
    rows.push_back(volumes());
    rows.push_back(panels());

    bool ok = true;
    std::ofstream index(out / "index.txt");
    for (const auto& row : rows) {
      for (const auto& s : row.shots) {
        const std::string file = s.name + ".png";
        // The write stands left of the &&, so it runs even after an earlier one failed; the other
        // way round the first failure would skip all later pictures.
        ok = write(ui::renderView(*s.view, scale), out / file) && ok;
        if (with_1x) ok = write(ui::renderView(*s.view, 1.0), out / "1x" / file) && ok;
        index << file << '\t' << row.title << ": " << s.caption << '\n';
      }
    }
    ok = write(sheet(rows, scale), out / "sheet.png") && ok;
    if (with_1x) ok = write(sheet(rows, 1.0), out / "1x" / "sheet.png") && ok;
    index << "sheet.png\tall of them\n";
    index.close();
    // Tested after close, which flushes what is still buffered, so a full disk shows up here; a
    // failed open does too.
    if (!index) {
      std::cerr << "zelkor-gallery: cannot write " << (out / "index.txt") << "\n";
      ok = false;
    }

    // Comes after the sheet, which draws the menus once more and needs their caps still pressed.
    for (auto& row : rows) {
      for (auto& s : row.shots) {
        if (s.release) s.release();
      }
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "zelkor-gallery: " << e.what() << "\n";
    return 1;
  }
}
