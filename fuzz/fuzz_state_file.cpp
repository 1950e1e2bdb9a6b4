// Fuzz target: the JSON state file that `zelkor-render --preset` reads and the presets in
// presets/ are written in (parse_state, the code behind read_state_file).
//
// The input is the file's text. Either it is refused with a usage error that says why, or
// every value it yields is one the unit accepts: finite, inside its parameter's range, a
// whole choice index for an effect type. An accepted state also survives the round trip
// through the text --save-preset writes: written out and read back, every value is the same
// float, bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "parameter_table.h"
#include "render_error.h"
#include "state_file.h"
#include "unit_host.h"

namespace {

using zelkor_render::ParameterTable;
using zelkor_render::ParameterValues;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_state_file: %s: %s\n", what, detail.c_str());
  std::abort();
}

const ParameterTable& table() {
  // The table the renderer builds, from the unit's own answers.
  static const ParameterTable* const instance = [] {
    zelkor_render::UnitInstance unit;
    return new ParameterTable(unit.describe_parameters());
  }();
  return *instance;
}

void check_values(const ParameterTable& t, const ParameterValues& values, const char* stage) {
  if (values.size() != t.size()) fail(stage, "wrong number of values");
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto& p = t[i];
    const float v = values[i];
    if (!std::isfinite(v) || v < p.minimum || v > p.maximum) {
      fail(stage, p.name + " holds " + zelkor_render::format_number(v) + ", outside " +
                      t.range_text(i));
    }
    if (!p.value_strings.empty() && std::nearbyint(v) != v) {
      fail(stage, p.name + " holds the fractional index " + zelkor_render::format_number(v));
    }
  }
}

bool same_bits(float a, float b) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::memcpy(&x, &a, sizeof(x));
  std::memcpy(&y, &b, sizeof(y));
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ParameterTable& t = table();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // A base other than the defaults, so that "left out keeps its value" is checked as well.
  ParameterValues base = t.defaults();
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = t[i].maximum;

  ParameterValues values;
  try {
    values = zelkor_render::parse_state(text, t, base);
  } catch (const zelkor_render::RenderError& e) {
    if (e.kind() != zelkor_render::FailureKind::usage) fail("refused as", "not a usage error");
    if (std::strlen(e.what()) == 0) fail("refused", "without a message");
    return 0;
  }
  // Anything but a RenderError escaping parse_state is a fault: libFuzzer reports it.
  check_values(t, values, "accepted state");

  const std::string written = zelkor_render::state_text(t, values);
  ParameterValues read_back;
  try {
    read_back = zelkor_render::parse_state(written, t, t.defaults());
  } catch (const zelkor_render::RenderError& e) {
    fail("the written state is refused", std::string(e.what()) + "\n" + written);
  }
  check_values(t, read_back, "state read back");
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!same_bits(values[i], read_back[i])) {
      fail("round trip", t[i].name + ": " + zelkor_render::format_number(values[i]) +
                             " came back as " + zelkor_render::format_number(read_back[i]));
    }
  }
  return 0;
}
