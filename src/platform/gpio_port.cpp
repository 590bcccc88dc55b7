/*
 * Drives the data byte of one parallel port through eight GPIO lines. ParseGpioLines turns the
 * option text into a chip and eight offsets, and GpioPortBus::Open checks these against the real
 * chip before it takes the lines as outputs. WriteData and ReadData then map bit i of the byte to
 * the i-th offset of the list. When the chip fails in either, Lost records it and throws
 * QuitRequest, and from then on writes do nothing and reads give 0xFF.
 */
#include "platform/gpio_port.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/terminal.h"

namespace altaz::platform {

namespace {

constexpr std::uint8_t kFloatingBus = 0xFF;  // what a read of no port gives
constexpr const char* kConsumer = "altaz";

std::string ChipText(const GpioChip& chip) {
  std::string label = chip.Label();
  return "GPIO chip " + chip.Name() + (label.empty() || label == chip.Name() ? "" : " [" + label + "]");
}

std::string OpenAdvice(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "join the gpio group (or add a udev rule for the chip, see README), then log out and in again";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "give a chip's name, path, label or number (gpiodetect lists them)";
    default:
      return "check the chip and its driver";
  }
}

}  // namespace

std::optional<GpioLineList> ParseGpioLines(const std::string& text, std::string& error) {
  const std::string form = "--gpio wants CHIP:L0,L1,L2,L3,L4,L5,L6,L7, eight distinct line offsets for data bits "
                           "D0..D7, not '" + text + "'";
  // Split at the last colon, so a chip path may hold colons itself: "a:b:0,1" gives chip "a:b".
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error = form;
    return std::nullopt;
  }
  GpioLineList list;
  list.chip = text.substr(0, colon);
  std::set<unsigned> seen;
  std::size_t at = colon + 1;
  int count = 0;
  for (;;) {
    std::size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Six digits at most keep stoul from throwing and the value within unsigned; an empty item, as
    // in "1,,2" or after a trailing comma, is refused too.
    bool digits = !item.empty() && item.size() <= 6 && item.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
      error = form + ": '" + item + "' is no line offset";
      return std::nullopt;
    }
    unsigned offset = static_cast<unsigned>(std::stoul(item));
    // A ninth offset is counted but not stored: the array is not overrun and the final message can
    // still give the true count.
    if (count < kGpioLineCount) list.offsets[count] = offset;
    ++count;
    if (!seen.insert(offset).second) {
      error = form + ": line " + item + " is given twice";
      return std::nullopt;
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (count != kGpioLineCount) {
    error = form + ": " + std::to_string(count) + (count == 1 ? " line" : " lines") + " given";
    return std::nullopt;
  }
  return list;
}

std::unique_ptr<GpioPortBus> GpioPortBus::Open(std::unique_ptr<GpioChip> chip, const GpioLineList& lines,
                                               std::string& error) {
  if (!chip->Open(lines.chip)) {
    // Saved first, because building the message may change errno.
    int e = errno;
    // The path opened but does not answer as a GPIO chip, so the advice for a missing chip is the
    // one that helps.
    if (e == ENOTTY) {
      error = "'" + lines.chip + "' is not a GPIO chip; " + OpenAdvice(ENOENT) + ".";
      return nullptr;
    }
    error = "GPIO chip '" + lines.chip + "' could not be opened: " + std::strerror(e) + "; " + OpenAdvice(e) + ".";
    return nullptr;
  }
  const std::string name = ChipText(*chip);
  const unsigned count = chip->LineCount();
  for (unsigned offset : lines.offsets) {
    if (offset >= count) {
      error = name + " has no line " + std::to_string(offset) + ": " +
              (count == 0 ? std::string("it has no lines") : "its lines are 0.." + std::to_string(count - 1)) + ".";
      return nullptr;
    }
  }
  for (unsigned offset : lines.offsets) {
    // Asked ahead of the request so the message can name the holder; another program may still
    // take a line in between, which the EBUSY case below reports.
    if (auto holder = chip->Holder(offset)) {
      error = "line " + std::to_string(offset) + " of " + name + " is held by " +
              (holder->empty() ? std::string("another program") : "'" + *holder + "'") + ".";
      return nullptr;
    }
  }
  if (!chip->RequestOutputs(lines.offsets, GpioValues{}, kConsumer)) {
    int e = errno;
    std::string list;
    for (unsigned offset : lines.offsets) list += (list.empty() ? "" : ",") + std::to_string(offset);
    error = "lines " + list + " of " + name + " could not be taken as outputs: " + std::strerror(e) +
            (e == EBUSY ? "; another program holds one of them." : ".");
    return nullptr;
  }
  std::string description = name + " lines ";
  for (int i = 0; i < kGpioLineCount; ++i) description += (i ? "," : "") + std::to_string(lines.offsets[i]);
  return std::unique_ptr<GpioPortBus>(new GpioPortBus(std::move(chip), std::move(description)));
}

void GpioPortBus::Lost(const char* what) {
  int e = errno;
  // Set before the throw, so a port access made while the program shuts down returns at once and
  // does not throw again.
  lost_ = true;
  lost_why_ = std::string("the ") + description_ + " could not be " + what + " (" + std::strerror(e) +
              "): the GPIO chip has gone";
  // The text lives in a member because the pointer must outlast this call.
  throw QuitRequest{lost_why_.c_str()};
}

void GpioPortBus::WriteData(int address, std::uint8_t value) {
  if (address != kLpt1Address || lost_) return;
  GpioValues values{};
  // Bit 0 goes to the first offset: 0x05 raises the first and third lines.
  for (int bit = 0; bit < kGpioLineCount; ++bit) values[bit] = (value >> bit) & 1;
  if (!chip_->Set(values)) Lost("set");
}

std::uint8_t GpioPortBus::ReadData(int address) {
  if (address != kLpt1Address || lost_) return kFloatingBus;
  GpioValues values{};
  if (!chip_->Get(values)) Lost("read");
  std::uint8_t byte = 0;
  for (int bit = 0; bit < kGpioLineCount; ++bit)
    if (values[bit]) byte = static_cast<std::uint8_t>(byte | (1u << bit));
  return byte;
}

// No lines stand behind the control register: reads float and writes are dropped.
std::uint8_t GpioPortBus::ReadControl(int) { return kFloatingBus; }
void GpioPortBus::WriteControl(int, std::uint8_t) {}

}  // namespace altaz::platform
