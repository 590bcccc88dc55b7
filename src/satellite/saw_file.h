// Slew-and-wait files (*.SAW): one prediction a line, "hours minutes seconds azimuth
// altitude description", read into the slew-and-wait table after the observer has chosen
// the file from a listing of the current directory.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/system.h"

namespace altaz::satellite {

inline constexpr const char* kSawPattern = "*.SAW";
// Characters of a description the table keeps.
inline constexpr std::size_t kSawDescriptionLength = 40;

// One prediction of a slew-and-wait file: where a satellite is expected and when.
struct SawEntry {
  double time = 0;                // hours; a list through midnight goes on past 24
  double alt = 0;                 // deg
  double az = 0;                  // deg, as the file gives it
  std::string description;        // up to 40 characters, normally starting with a blank
};

inline constexpr int kSawTableSize = 100;

// The predictions of the slew-and-wait file loaded last.
struct SawTable {
  int count = 0;  // entries in use
  std::array<SawEntry, kSawTableSize + 1> entries{};  // index 1..100
  std::string file_name;
};

// One line of a .SAW file as read.
struct SawLine {
  enum class Kind { kPrediction, kBlank, kBad };
  Kind kind = Kind::kBlank;
  int hours = 0, minutes = 0, seconds = 0;  // as written, for the data screen
  SawEntry entry;       // time as the time of day written, hours
  std::string problem;  // for a bad line: what is wrong, e.g. "bad minutes: \"5.5\""
};

// Reads one line (without its line end). Each number is the run of characters above 20h
// after any characters at or below it; hours, minutes and seconds are 16-bit whole numbers
// (an optional sign and digits), azimuth and altitude reals written as an optional sign,
// at least one digit, optionally a point and at least one digit, and optionally E or e
// and a whole exponent (so ".5" and "5." are no numbers). The description is the rest of
// the line after the altitude, its separating blank included, cut to 40 characters, with
// control characters shown as blanks. A line of nothing but blanks and control characters
// is blank; a line with a number missing or malformed is bad.
SawLine ParseSawLine(std::string_view line);

// The reading step: the data screen ("Prediction Data in file ..." and one row per
// prediction), the table filled from the file's predictions with times made continuous
// through midnight, its count set. A bad line is shown with its number and
// skipped; blank lines are skipped; predictions past the 100th are left out with a
// message; a file that cannot be read leaves the count at 0 and says why. Never stops
// the program.
void ReadSawPredictions(System& sys, SawTable& table, const std::string& name);

// The listing of the *.SAW files page by page, the choice by number (0 aborts and leaves
// the count at 0), the reading step and the confirmation; N at the confirmation
// starts again with the listing. On return with a count above 0 the observer has
// confirmed the table read from its file_name.
void LoadSawFile(System& sys, SawTable& table);

}  // namespace altaz::satellite
