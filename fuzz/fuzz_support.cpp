/*
 * Stores a fuzz input as a named file, runs a reader on it, and turns a RunTimeError into a false
 * result, while a failed Require aborts the process.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/run_time_error.h"
#include "support/fake_platform.h"

namespace altaz::fuzz {

bool ReadAs(const std::string& file_name, const std::uint8_t* data, std::size_t size,
            const std::function<void(System&)>& read) {
  // Static, so it outlives every System built on it.
  static testing::FakePlatform fake;
  fake.dir.Write(file_name, std::string(reinterpret_cast<const char*>(data), size));
  System sys(fake.platform);
  try {
    read(sys);
  } catch (const RunTimeError& e) {
    Require(!e.file.empty(), "a run-time error names its file");
    return false;
  }
  return true;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "reader broke its promise: %s\n", what);
  std::abort();
}

}  // namespace altaz::fuzz
