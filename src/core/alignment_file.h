// ALIGN.DAT, beside SETUP.DAT: the pointing model's alignment points and fitted terms, so
// that a restart with the mount untouched keeps the model.
//
//   line 1         the number of points, 0..kMaxAlignmentPoints
//   one per point  day month year hour minute second, the true altitude and azimuth, the
//                  mount's altitude and azimuth (degrees), separated by blanks
//   last line      the terms in degrees: alt index, az index, tilt north, tilt east,
//                  cone, axis skew
#pragma once
#include <cstddef>

#include "core/system.h"

namespace altaz::core {

inline constexpr const char* kAlignmentFile = "ALIGN.DAT";
// The points the model keeps; a sync beyond them drops the oldest.
inline constexpr std::size_t kMaxAlignmentPoints = 50;

// Reads ALIGN.DAT into sys.pointing_model; without the file, no points (the identity). A
// value out of its range, a count beyond the table or a file cut short stops the program
// with a report naming the line.
void LoadAlignment(System& sys);
// Writes sys.pointing_model to ALIGN.DAT atomically; a failure stops the program.
void SaveAlignment(System& sys);

}  // namespace altaz::core
