#include "settings/clock_setting.h"

#include <array>
#include <optional>
#include <string_view>

#include "core/number_text.h"
#include "screen/screen.h"

namespace altaz::settings {

namespace {

using Triple = std::array<int, 3>;

// The first three blank-separated words of a line as 16-bit integers; the rest of the
// line is skipped. Nothing when there are fewer than three or one is not an integer.
std::optional<Triple> ThreeIntegers(std::string_view line) {
  Triple values{};
  for (int& v : values) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    line.remove_prefix(start);
    std::size_t end = line.find_first_of(" \t");
    auto word = line.substr(0, end);
    auto n = core::FirstInteger(word);
    if (!n) return std::nullopt;
    v = static_cast<int>(*n);
    line.remove_prefix(word.size());
  }
  return values;
}

// The prompt line, then typed lines until one holds three integers; any other line asks
// again, prompt included. The range is left to the clock.
Triple AskThreeIntegers(System& sys, std::string_view prompt) {
  for (;;) {
    sys.console.WriteLine(prompt);
    if (auto v = ThreeIntegers(sys.console.ReadLine(core::kTypedLineLength))) return *v;
  }
}

}  // namespace

void SetPcClock(System& sys) {
  screen::OpenOperationScreen(sys, "Set the PC Date and Time");

  auto& k = sys.clock;
  Triple date = AskThreeIntegers(sys, "Enter dd mm yyyy");
  k.day = date[0], k.month = date[1], k.year = date[2];
  // The time is taken the moment its line is entered: nothing waits between the Enter
  // and the setting.
  Triple time = AskThreeIntegers(sys, "Enter \"hh mm ss\" and press Return at that Time");
  k.hour = time[0], k.minute = time[1], k.second = time[2];
  k.hundredths = 0;

  // The clock reports a refused value by leaving itself unchanged; the next clock pass
  // puts what it really holds back into the sky clock. The typed time is the site's.
  sys.platform.clock.SetZone(sys.site.zone);
  sys.platform.clock.SetTime(k.hour, k.minute, k.second, k.hundredths);
  sys.platform.clock.SetDate(k.year, k.month, k.day);
}

}  // namespace altaz::settings
