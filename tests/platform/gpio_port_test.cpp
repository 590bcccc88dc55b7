// The GPIO port on a stand-in for the chip: the --gpio list, the errors of opening it
// (each naming the chip and the line, with nothing written), the byte as eight lines in
// one bulk set, and a chip that goes away while the mount moves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "drive/port_output.h"
#include "platform/gpio_port.h"
#include "platform/libgpiod_chip.h"
#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz::platform {
namespace {

// The test's side of the fake chip: set before opening to choose how the chip behaves, read
// afterwards to see what reached it. It is separate from FakeChip because the port takes ownership
// of the chip, while the test still needs the record.
struct ChipState {
  bool exists = true;
  int open_error = ENOENT;
  std::string name = "gpiochip3";
  std::string label = "header";
  unsigned lines = 28;
  // Keyed by line offset. No entry means the line is free; an entry with an empty name means it is
  // held by someone who gave no name.
  std::map<unsigned, std::string> holders;
  int request_error = 0;
  bool requested = false;
  std::vector<GpioValues> sets;
  // Compared with the total size of sets, so sets made during preparation count too; a test that
  // wants the loss after n more must add those already made.
  int sets_before_loss = -1;  // the chip goes away after this many sets (-1: never)
  GpioValues lines_now{};
};

// Holds only a reference, so the ChipState must outlive the chip and the port that owns it.
// Failures set errno as system calls do, since the port's messages are built from it.
class FakeChip : public GpioChip {
 public:
  explicit FakeChip(ChipState& state) : s_(state) {}
  bool Open(const std::string&) override {
    if (!s_.exists) errno = s_.open_error;
    return s_.exists;
  }
  std::string Name() const override { return s_.name; }
  std::string Label() const override { return s_.label; }
  unsigned LineCount() const override { return s_.lines; }
  std::optional<std::string> Holder(unsigned offset) override {
    auto it = s_.holders.find(offset);
    if (it == s_.holders.end()) return std::nullopt;
    return it->second;
  }
  // The starting values go to lines_now but not to sets, so sets counts only the writes made after
  // the lines were taken.
  bool RequestOutputs(const GpioOffsets&, const GpioValues& values, const char*) override {
    if (s_.request_error) {
      errno = s_.request_error;
      return false;
    }
    s_.requested = true;
    s_.lines_now = values;
    return true;
  }
  bool Set(const GpioValues& values) override {
    // With a limit of 3, the sets at sizes 0, 1 and 2 succeed and the fourth fails. A failed set
    // is not recorded, so the size stays at 3 and the chip stays lost.
    if (s_.sets_before_loss >= 0 && static_cast<int>(s_.sets.size()) >= s_.sets_before_loss) {
      errno = ENODEV;
      return false;
    }
    s_.sets.push_back(values);
    s_.lines_now = values;
    return true;
  }
  bool Get(GpioValues& values) override {
    // The same condition as in Set, so a read already fails right after the last good set, before
    // any set has failed.
    if (s_.sets_before_loss >= 0 && static_cast<int>(s_.sets.size()) >= s_.sets_before_loss) {
      errno = ENODEV;
      return false;
    }
    values = s_.lines_now;
    return true;
  }

 private:
  ChipState& s_;
};

const GpioLineList kHeader{"header", {17, 27, 22, 23, 24, 25, 5, 6}};

// Returns null and fills error when opening fails. The chip moves into the port; state must
// outlive the returned bus.
std::unique_ptr<GpioPortBus> OpenOn(ChipState& state, std::string& error, const GpioLineList& lines = kHeader) {
  return GpioPortBus::Open(std::make_unique<FakeChip>(state), lines, error);
}

TEST(GpioLines, ParsesAChipAndEightDistinctOffsets) {
  std::string error;
  auto list = ParseGpioLines("/dev/gpiochip0:17,27,22,23,24,25,5,6", error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->chip, "/dev/gpiochip0");
  EXPECT_EQ(list->offsets, (GpioOffsets{17, 27, 22, 23, 24, 25, 5, 6}));
  // Dots and dashes belong to the chip's name, and the offsets keep the order given instead of
  // being sorted, because that order assigns the data bits.
  list = ParseGpioLines("gpio-sim.0-node0:7,6,5,4,3,2,1,0", error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->chip, "gpio-sim.0-node0");
  EXPECT_EQ(list->offsets[0], 7u);
}

// Each message must hold both the particular fault and the general form expected. An empty list,
// "gpiochip0:", is reported as one empty offset and not as a wrong number of lines.
TEST(GpioLines, RefusesAnyOtherList) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"gpiochip0", "not 'gpiochip0'"},
      {":0,1,2,3,4,5,6,7", "CHIP:L0"},
      {"gpiochip0:0,1,2,3,4,5,6", "7 lines given"},
      {"gpiochip0:0,1,2,3,4,5,6,7,8", "9 lines given"},
      {"gpiochip0:0,1,2,3,4,5,6,3", "line 3 is given twice"},
      {"gpiochip0:0,1,2,x,4,5,6,7", "'x' is no line offset"},
      {"gpiochip0:0,1,2,-3,4,5,6,7", "'-3' is no line offset"},
      {"gpiochip0:0,1,2,,4,5,6,7", "'' is no line offset"},
      {"gpiochip0:", "'' is no line offset"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseGpioLines(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    EXPECT_NE(error.find("eight distinct line offsets"), std::string::npos) << error;
  }
}

TEST(GpioPort, OpeningFailsWithTheChipAndLineNamedAndNothingWritten) {
  const struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing; each changes one aspect
    // of a fresh state that would otherwise open.
    void (*set_up)(ChipState&);
    std::vector<const char*> says;
  } cases[] = {
      {"no such chip", [](ChipState& s) { s.exists = false; },
       {"GPIO chip 'header' could not be opened", "No such file or directory", "gpiodetect"}},
      {"no permission", [](ChipState& s) { s.exists = false, s.open_error = EACCES; },
       {"GPIO chip 'header' could not be opened", "gpio group"}},
      {"a file that is no chip", [](ChipState& s) { s.exists = false, s.open_error = ENOTTY; },
       {"'header' is not a GPIO chip", "gpiodetect"}},
      {"an offset the chip lacks", [](ChipState& s) { s.lines = 24; },
       {"GPIO chip gpiochip3 [header] has no line 27", "0..23"}},
      {"a line held", [](ChipState& s) { s.holders[23] = "fan-control"; },
       {"line 23 of GPIO chip gpiochip3 [header] is held by 'fan-control'"}},
      {"a line held by a nameless holder", [](ChipState& s) { s.holders[6] = ""; },
       {"line 6 of GPIO chip gpiochip3 [header] is held by another program"}},
      {"the request refused", [](ChipState& s) { s.request_error = EBUSY; },
       {"lines 17,27,22,23,24,25,5,6 of GPIO chip gpiochip3 [header] could not be taken", "another program"}},
  };
  for (const auto& c : cases) {
    ChipState state;
    c.set_up(state);
    std::string error;
    EXPECT_EQ(OpenOn(state, error), nullptr) << c.what;
    for (const char* text : c.says) EXPECT_NE(error.find(text), std::string::npos) << c.what << ": " << error;
    // In the last case the request is made but refused; the fake sets requested only on success,
    // so the check means that no line was ever taken.
    EXPECT_FALSE(state.requested) << c.what;
    EXPECT_TRUE(state.sets.empty()) << c.what;
  }
}

// The library's own lookup, on files of this machine: a file that is there but is no
// chip is said to be no chip, not missing.
TEST(GpioPort, TheLibraryTellsAFileThatIsNoChipFromOneThatIsMissing) {
  // An array and not a string literal, because mkdtemp writes the name it chose into it.
  char dir[] = "/tmp/altaz-gpio-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string plain = std::string(dir) + "/not-a-chip";
  std::ofstream(plain) << "root:x:0:0\n";
  const struct {
    std::string chip;
    int error;
  } cases[] = {{plain, ENOTTY}, {dir, ENOTTY}, {"/dev/null", ENOTTY}, {std::string(dir) + "/missing", ENOENT}};
  for (const auto& c : cases) {
    // Cleared so that the value checked comes from this Open. The temporary chip is destroyed
    // before errno is compared, so its clean-up must leave errno alone as well.
    errno = 0;
    EXPECT_FALSE(MakeLibgpiodChip()->Open(c.chip)) << c.chip;
    EXPECT_EQ(errno, c.error) << c.chip << ": " << std::strerror(errno);
  }
  // rmdir removes only an empty directory, so the file goes first.
  std::remove(plain.c_str());
  rmdir(dir);
}

TEST(GpioPort, EachByteIsOneBulkSetOfDataBitsD0ToD7) {
  ChipState state;
  std::string error;
  auto bus = OpenOn(state, error);
  ASSERT_TRUE(bus) << error;
  EXPECT_EQ(bus->description(), "GPIO chip gpiochip3 [header] lines 17,27,22,23,24,25,5,6");
  EXPECT_EQ(state.lines_now, GpioValues{}) << "requested low";

  bus->WriteData(kLpt1Address, 0xAA);
  EXPECT_EQ(bus->ReadData(kLpt1Address), 0xAA);  // the search's test byte read back
  bus->WriteData(kLpt1Address, 0x96);
  ASSERT_EQ(state.sets.size(), 2u);
  // The values are listed from D0 upwards, the reverse of the written number: 0x96 is 1001 0110 in
  // binary and becomes 0, 1, 1, 0, 1, 0, 0, 1.
  EXPECT_EQ(state.sets[0], (GpioValues{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(state.sets[1], (GpioValues{0, 1, 1, 0, 1, 0, 0, 1}));

  // Only LPT1 is there; the control register has no lines.
  for (int address : {kLpt2Address, kLpt3Address}) {
    bus->WriteData(address, 0x00);
    // 0xFF comes back although 0x00 was written, so a port that is not there cannot pass a check
    // that reads its test byte back.
    EXPECT_EQ(bus->ReadData(address), 0xFF);
  }
  bus->WriteControl(kLpt1Address, 0x00);
  EXPECT_EQ(bus->ReadControl(kLpt1Address), 0xFF);
  EXPECT_EQ(state.sets.size(), 2u);
}

TEST(GpioPort, AChipThatGoesAwayEndsTheRunOnceAndTheSavedPhasesAreTheMotors) {
  testing::Rig rig;
  rig.WriteDataFiles();
  ChipState state;
  std::string error;
  auto bus = OpenOn(state, error);
  ASSERT_TRUE(bus) << error;
  auto& f = rig.fake;
  // Everything is the rig's fake except the port, which is the GPIO bus; the drive's steps
  // therefore run through the real port code down to FakeChip.
  Platform platform{f.terminal, f.clock, f.tone, *bus, f.files, f.listener};
  System sys(platform);
  testing::PrepareDrive(sys);
  shell::Session session;
  session.port_searched = true;

  // Preparing the drive may already have set the lines, so the loss is counted from here: three
  // more sets succeed, one for each of the three steps below, and the fourth step meets the lost
  // chip.
  const std::size_t before = state.sets.size();
  state.sets_before_loss = static_cast<int>(before) + 3;
  sys.mount.alt.dir = 1;
  drive::Step(sys, Axis::Altitude);
  drive::Step(sys, Axis::Altitude);
  drive::Step(sys, Axis::Altitude);
  // Taken after the last step that reached the motor. The failing step must leave the phase at
  // this value, or the saved phase would be one step off the windings.
  const int held = sys.mount.alt.phase;
  try {
    drive::Step(sys, Axis::Altitude);
    // ADD_FAILURE and not FAIL, so that the checks of the phase and the saved file still run.
    ADD_FAILURE() << "the lost chip did not end the run";
  } catch (const QuitRequest& quit) {
    EXPECT_NE(std::string(quit.why).find("GPIO chip gpiochip3 [header] lines 17,27,22,23,24,25,5,6 could not be set"),
              std::string::npos)
        << quit.why;
  }
  EXPECT_EQ(sys.mount.alt.phase, held) << "the phase of a step that never reached the motor";

  // The stop after it writes nothing more and saves the position with the held phase.
  EXPECT_NO_THROW(shell::EmergencyStop(sys, session));
  EXPECT_EQ(state.sets.size(), before + 3);
  std::ifstream position(f.dir.path() / "POSITION.DAT");
  std::string line, alt_phase;
  std::getline(position, line);
  std::getline(position, line);
  // The altitude phase is the third line of the file. getline splits at the LF and keeps the CR,
  // hence the "\r" in the expected text.
  std::getline(position, alt_phase);
  EXPECT_EQ(alt_phase, std::to_string(held) + "\r");
}

}  // namespace
}  // namespace altaz::platform
