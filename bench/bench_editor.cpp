// The editor's drawing, as a window redraws it: the whole editor (every widget, both graphs,
// the knob) and single widgets after a value change, on the headless backend at 1× and 2×.
// Times are per frame; a redraw well under the 16.7 ms of a 60 Hz screen keeps a drag smooth.
// A window on the screen redraws only the views that changed (with a margin), so during a drag
// the single-widget figures are what counts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "editor/QLZelkorView.h"
#include "editor/QLZelkorViewFactory.h"
#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Editor_Resources.h"
#include "editor/QL_Parameter_Control_View.h"
#include "graph/QL_Graph_Classes.h"
#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/RunLoop.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Window.h"
#include "unit/Zelkor.h"

namespace {

struct Editor_Fixture {
  Editor_Fixture() {
    const std::string config = std::filesystem::temp_directory_path() / "zelkor-bench-config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ql_editor_resources::set_directory(ZELKOR_EDITOR_RESOURCES);
    ql_register_graph_classes();
    AudioComponentInstanceNew(&ZelkorEntry, &unit);
    AudioUnitInitialize(unit);
    factory = std::make_shared<QLZelkorViewFactory>();
    view = std::dynamic_pointer_cast<QLZelkorView>(factory->uiViewForAudioUnit(unit, {0, 0}));
    RunLoop::current()->run_until_idle(std::chrono::milliseconds(200));
  }
  ~Editor_Fixture() {
    view.reset();
    AudioComponentInstanceDispose(unit);
  }
  AudioUnit unit = nullptr;
  std::shared_ptr<QLZelkorViewFactory> factory;
  std::shared_ptr<QLZelkorView> view;
};

Editor_Fixture& fixture() {
  static Editor_Fixture f;
  return f;
}

void BM_Editor_Whole(benchmark::State& state) {
  QLZelkorView& view = *fixture().view;
  const double scale = static_cast<double>(state.range(0)) / 2.0;
  for (auto _ : state) {
    gfx::Image image = ui::renderView(view, scale);
    benchmark::DoNotOptimize(image.pixel(0, 0));
  }
}
BENCHMARK(BM_Editor_Whole)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Editor_Knob(benchmark::State& state) {
  QLZelkorView& view = *fixture().view;
  double v = 40.0;
  for (auto _ : state) {
    v = v < 16000.0 ? v * 1.01 : 40.0;
    view._knob->set_current_value(v);
    gfx::Image image = ui::renderView(*view._knob, 1.0);
    benchmark::DoNotOptimize(image.pixel(0, 0));
  }
}
BENCHMARK(BM_Editor_Knob)->Unit(benchmark::kMillisecond);

void BM_Editor_Strip(benchmark::State& state) {
  QLZelkorView& view = *fixture().view;
  double v = 0.0;
  for (auto _ : state) {
    v = v < 1.0 ? v + 0.001 : 0.0;
    view._split_filter_resonance->set_current_value(v);
    gfx::Image image = ui::renderView(*view._split_filter_resonance, 1.0);
    benchmark::DoNotOptimize(image.pixel(0, 0));
  }
}
BENCHMARK(BM_Editor_Strip)->Unit(benchmark::kMillisecond);

}  // namespace
