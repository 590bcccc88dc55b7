// TrakStar VOB*.* files: passes one after the other, each a block of fixed-column
// prediction lines ended by an empty line.
//
//   columns  1-12 date of the pass      14-15 hour   17-18 minute   20-21 second
//            1-26 date, start and place 27-36 azimuth (deg)   37-45 altitude (deg)
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/system.h"
#include "core/text_file.h"
#include "satellite/prediction_load.h"

namespace altaz::satellite {

struct VobPrediction {
  std::string date;  // columns 1..12
  long hour = 0, minute = 0, second = 0;
  double az = 0, alt = 0;  // degrees as the file gives them
};

// One prediction line; nothing when a number field does not convert in full.
std::optional<VobPrediction> ParseVobLine(std::string_view line);

// A pass of a file: its first line's columns 1..26 (date, start and place) and where in
// the file's text its lines begin.
struct VobPass {
  std::string first;
  core::TextLines lines;  // from its first line on
};

// The passes of a file's text (as ReadFileText gives it), found one by one as they are
// asked for: blocks of lines that are not blank. A last pass without its ending empty
// line is a pass too. Nothing is kept of the passes already given.
class VobPasses {
 public:
  explicit VobPasses(std::string_view text) : lines_(text) {}
  // The next pass; nothing after the last.
  std::optional<VobPass> Next();

 private:
  core::TextLines lines_;
};

// Reads a pass into the prediction table line by line, showing each entry (or why a line
// gave none) on the data screen; the table's title becomes the date of its last entry.
void ReadVobPass(System& sys, PassTable& table, const VobPass& pass, LoadTally& tally);

// Lists the VOB*.* files and their passes, reads the chosen pass into the table and asks
// whether to track it. Returns with count 0 after 0 at a prompt, else with at
// least five entries the observer accepted.
void LoadVobFile(System& sys, PassTable& table);

}  // namespace altaz::satellite
