// The process's resident memory from /proc/self/status, for tests that a read of a large
// file keeps its peak near the file's size.
#pragma once
#include <malloc.h>

#include <fstream>
#include <string>

namespace altaz::testing {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1)) * 1024;
  return -1;
}

// The peak resident memory since it was last reset.
inline long PeakBytes() { return StatusBytes("VmHWM"); }
inline long ResidentBytes() { return StatusBytes("VmRSS"); }

// Gives freed memory back to the system and sets the high-water mark back to what is
// resident now; returns that.
inline long ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return ResidentBytes();
}

}  // namespace altaz::testing
