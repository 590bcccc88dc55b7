// The program's name and version as --version and the rotator endpoint tell them.
#pragma once

namespace altaz::core {

inline constexpr const char* kProgramVersion = "altaz 2.00";

}  // namespace altaz::core
