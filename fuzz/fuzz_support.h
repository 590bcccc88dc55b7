// What every fuzz target shares: one fake platform for the whole run, the input laid down
// as the data file, a fresh System per input, and a run-time error counted as a clean
// stop. Anything else that escapes a reader (another exception, a crash, an
// out-of-bounds access) is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/system.h"

namespace altaz::fuzz {

// Writes the input as `file_name` in the fuzz directory and calls `read` on a fresh
// System; returns false when the reader stopped the program with a RunTimeError.
bool ReadAs(const std::string& file_name, const std::uint8_t* data, std::size_t size,
            const std::function<void(System&)>& read);

// Stops the fuzz run with a message when a reader broke one of its own promises.
void Require(bool holds, const char* what);

}  // namespace altaz::fuzz
