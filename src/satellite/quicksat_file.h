// QUICKSAT option-E output files: six heading lines, then one block per satellite pass:
// a name line and fixed-column prediction lines, a short line (normally empty) between
// blocks, and now and then a page heading ("***" and four lines, the fourth being the
// next name line).
//
//   columns  1-2 hour   4-5 minute   7-8 second   9-13, 34-37, 53-57, 63-65 info columns
//            15-20 azimuth (deg; a blank column 17 reads "0" and columns 18-20)
//            22-26 altitude (deg)
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/system.h"
#include "core/text_file.h"
#include "satellite/prediction_load.h"

namespace altaz::satellite {

struct QuicksatPrediction {
  long hour = 0, minute = 0, second = 0;
  double az = 0, alt = 0;  // degrees as the file gives them
  std::string info;        // the four info columns, a blank between each
};

// One prediction line; nothing when a number field does not convert in full.
std::optional<QuicksatPrediction> ParseQuicksatLine(std::string_view line);

// A pass of a file: its name, its start, and where in the file's text its prediction
// lines begin.
struct QuicksatPass {
  std::string name;       // the name line's columns 1..28
  std::string start;      // columns 1..8 of the line after the name line
  core::TextLines lines;  // from the line after the name line on: the prediction lines
                          // are those up to the first line shorter than five characters
};

// The passes of a file's text (as ReadFileText gives it), found one by one as they are
// asked for. Empty lines where a name line is due (a second empty line between blocks,
// empty lines at the end) begin no pass. Nothing is kept of the passes already given.
class QuicksatPasses {
 public:
  explicit QuicksatPasses(std::string_view text);
  // The next pass; nothing after the last.
  std::optional<QuicksatPass> Next();

 private:
  core::TextLines lines_;
};

// Reads a pass into the prediction table line by line, showing each entry (or why a line
// gave none) on the data screen; the table's title becomes the pass's name.
void ReadQuicksatPass(System& sys, PassTable& table, const QuicksatPass& pass, LoadTally& tally);

// The search pattern for a typed extension: "*." and the extension (QSE when empty),
// cut to 8 characters.
std::string QuicksatPattern(const std::string& extension);

// Shows the rules of a prepared file, asks for the extension, lists the matching files
// and the passes of the chosen one, reads the chosen pass into the table and asks
// whether to track it. Returns with count 0 after 0 at a prompt, else with at
// least five entries the observer accepted.
void LoadQuicksatFile(System& sys, PassTable& table);

}  // namespace altaz::satellite
