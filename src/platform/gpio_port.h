// Eight GPIO lines in place of a printer port's data register, on LPT1: data bit n of
// every byte written drives the n-th line of the list, and each byte is one bulk set of
// all eight. A GPIO chip has no control register: its reads give the floating bus and
// its writes go nowhere. The calls into the GPIO library are behind GpioChip, so that
// the library's version is one file and tests can stand in for a chip.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/port.h"

namespace altaz::platform {

constexpr int kGpioLineCount = 8;
using GpioOffsets = std::array<unsigned, kGpioLineCount>;
using GpioValues = std::array<int, kGpioLineCount>;

// The chip and the line offsets for data bits D0..D7 of --gpio CHIP:L0,L1,...,L7.
struct GpioLineList {
  std::string chip;  // a name (gpiochip0), a path (/dev/gpiochip0), a label or a number
  GpioOffsets offsets{};
};

// CHIP:L0,...,L7 with eight distinct whole-number offsets; nullopt and `error` (what is
// wrong with it) otherwise.
std::optional<GpioLineList> ParseGpioLines(const std::string& text, std::string& error);

// The few operations of a GPIO character-device library that the port needs. A failing
// call returns false with errno set; Open sets ENOTTY for a file that is no GPIO chip.
class GpioChip {
 public:
  virtual ~GpioChip() = default;
  virtual bool Open(const std::string& chip) = 0;
  virtual std::string Name() const = 0;
  virtual std::string Label() const = 0;
  virtual unsigned LineCount() const = 0;
  // Who holds a line: nullopt when it is free, else the holder's name (may be empty).
  virtual std::optional<std::string> Holder(unsigned offset) = 0;
  // The eight lines as outputs at once, starting at `values`.
  virtual bool RequestOutputs(const GpioOffsets& offsets, const GpioValues& values, const char* consumer) = 0;
  // One bulk set or get of the requested lines, in the order they were requested.
  virtual bool Set(const GpioValues& values) = 0;
  virtual bool Get(GpioValues& values) = 0;
};

class GpioPortBus : public PortBus {
 public:
  // Opens the chip and requests the lines, all low; nullptr and `error` naming the chip
  // and the line when it cannot. Nothing is written to a line before it succeeds.
  static std::unique_ptr<GpioPortBus> Open(std::unique_ptr<GpioChip> chip, const GpioLineList& lines,
                                           std::string& error);

  // A set or get that fails (the chip has gone) ends the program's run: it throws
  // QuitRequest once, after which the port is dead and writes go nowhere.
  void WriteData(int address, std::uint8_t value) override;
  std::uint8_t ReadData(int address) override;
  std::uint8_t ReadControl(int address) override;
  void WriteControl(int address, std::uint8_t value) override;

  // What the bus answers for: "gpiochip0 [label] lines 0,1,...".
  const std::string& description() const { return description_; }

 private:
  GpioPortBus(std::unique_ptr<GpioChip> chip, std::string description)
      : chip_(std::move(chip)), description_(std::move(description)) {}
  [[noreturn]] void Lost(const char* what);

  std::unique_ptr<GpioChip> chip_;
  std::string description_;
  bool lost_ = false;
  std::string lost_why_;
};

}  // namespace altaz::platform
