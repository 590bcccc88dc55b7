// What the calibration screens share: the ramp start of one axis, the full-screen
// dialogue, the typed answers with their ranges, and the run of steps until a key.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/number_text.h"
#include "core/system.h"

namespace altaz::calibration {

// A ramp-up begun as a slew begins one: the axis's slew value kept aside as its run
// value, the slew value set to the ramp's start delay, and the change per ramp step
// worked out.
void StartRamp(System& sys, Axis axis);

// What SETUP.DAT holds in its whole-number lines.
inline constexpr int kLargestWhole = 32767;
inline constexpr int kSmallestWhole = -32768;
// The least delay SETUP.DAT holds, in units.
inline constexpr int kLeastDelay = 1;

// The window on the whole screen, cleared.
void OpenFullScreen(System& sys);
// Red title and its underline, each on a line.
void WriteTitle(System& sys, std::string_view title, std::string_view underline);
void WriteLines(System& sys, std::initializer_list<std::string_view> lines);

// A typed answer: the prompt is written in `colour`, then a line is read; an empty line
// keeps `current`. The line is read as every typed whole number is (its first word); a
// number outside low..high (text that is not a whole number counts as 0) is refused with
// a message that gives the range, and asked again.
int AskWholeNumber(System& sys, std::string_view prompt, int colour, int current, int low, int high);
// A real number; text that is not a number gives 0, as TextToNumber does.
double ReadRealNumber(System& sys, double current);
// A typed real answer as AskWholeNumber takes a whole one: an empty line keeps `current`;
// text that is not a number, or a number outside `range`, is refused with a message that
// gives the range, and asked again.
double AskRealNumber(System& sys, std::string_view prompt, int colour, double current, const core::Range& range);
// The refusal of a value: light red on a line of its own, a beep, `colour` back.
void Refuse(System& sys, std::string_view message, int colour);

// The port written again after the phase tables changed: the idle byte in the new form
// while the windings are off, else the held phases in the new mapping.
void RewritePort(System& sys);

}  // namespace altaz::calibration
