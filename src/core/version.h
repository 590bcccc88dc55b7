// The program's name and version as --version and the endpoints tell them, and the
// version's date and time as the planetarium endpoint's firmware queries give them.
#pragma once

namespace altaz::core {

inline constexpr const char* kProgramVersion = "altaz 2.00";
inline constexpr const char* kVersionDate = "Jan 04 2027";  // "Mmm DD YYYY"
inline constexpr const char* kVersionTime = "00:00:00";

}  // namespace altaz::core
