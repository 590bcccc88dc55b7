// SAT*.* prediction files: a title line, then one prediction a line (hours, minutes,
// seconds, azimuth, altitude, free text), the numbers separated by blanks or tabs.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "satellite/prediction_load.h"

namespace altaz::satellite {

struct SatPrediction {
  long hours = 0, minutes = 0, seconds = 0;
  double az = 0, alt = 0;  // degrees as the file gives them
  std::string info;        // the text after the altitude, blanks in front included, 20 characters
};

// One prediction line; nothing when it does not hold five numbers of the right kinds.
std::optional<SatPrediction> ParseSatLine(std::string_view line);

// The listing text of a file: columns 14..26 of its title, two blanks, columns 1..12, a
// blank and the start time "hh" "h" "mm" of its first prediction; or a short reason in
// brackets when it holds no prediction.
std::string SatListingText(const std::vector<std::string>& lines);

// The title of a file's text (as ReadFileText gives it): its first line, cut to 40
// characters.
std::string SatTitle(std::string_view text);

// Reads the lines of a file's text after the title into the prediction table one by one,
// showing each entry (or why a line gave none) on the data screen.
void ReadSatEntries(System& sys, PassTable& table, std::string_view text, LoadTally& tally);

// Lists the SAT*.* files of the current directory, reads the chosen one into the table
// and asks whether to track it. Returns with count 0 after 0 at the file
// prompt, else with at least five entries the observer accepted.
void LoadSatFile(System& sys, PassTable& table);

}  // namespace altaz::satellite
