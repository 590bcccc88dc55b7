// Code page 437, the PC's screen character set, and its Unicode equivalents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace altaz::platform {

// The Unicode character the PC shows for a byte (0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte as UTF-8.
std::string Cp437ToUtf8(std::uint8_t byte);
// The code page 437 byte for a typed Unicode character, if it has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

}  // namespace altaz::platform
