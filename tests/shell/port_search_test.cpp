// The start-up port search: which ports answered, the question when several did, and the
// screen it leaves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "shell/port_search.h"
#include "support/harness.h"

namespace altaz {
namespace {

// Ports that answer the test byte at the given addresses, and nothing elsewhere.
class AnsweringPorts : public platform::PortBus {
 public:
  // The addresses entered here are the ones that answer; the other methods look them up with
  // count() and add none.
  explicit AnsweringPorts(std::vector<int> answering) {
    for (int a : answering) data_[a] = 0;
  }
  void WriteData(int address, std::uint8_t v) override {
    // The check is needed because operator[] on a map inserts a missing key, which would turn a
    // silent address into an answering one.
    if (data_.count(address)) data_[address] = v;
    // Writes to silent addresses are recorded too, so a search without an answer still shows its
    // three test bytes.
    writes.push_back({address, v});
  }
  std::uint8_t ReadData(int address) override { return data_.count(address) ? data_[address] : 0xFF; }
  std::uint8_t ReadControl(int) override { return 0x0C; }
  void WriteControl(int, std::uint8_t) override {}
  std::vector<std::pair<int, std::uint8_t>> writes;

 private:
  std::map<int, std::uint8_t> data_;
};

// Members are initialised in the order they stand: fake and ports must exist before p is built
// from them, and p before sys.
struct SearchRig {
  explicit SearchRig(std::vector<int> answering) : ports(std::move(answering)) {}
  testing::FakePlatform fake;
  AnsweringPorts ports;
  platform::Platform p{fake.terminal, fake.clock, fake.tone, ports, fake.files, fake.listener};
  System sys{p};
  // Reads the console's grid from column 3 to 52 and turns its code page 437 characters into
  // UTF-8, to match the literals here. Trailing blanks are dropped, so an empty row gives an empty
  // string.
  std::string Text(int row) const {
    std::string s;
    for (int c = 3; c <= 52; ++c) s += platform::Cp437ToUtf8(sys.console.grid().at(c, row).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST(PortSearch, NoPortFoundWarnsTwiceAndWritesNothing) {
  SearchRig rig({});
  shell::SearchPrinterPort(rig.sys);
  EXPECT_EQ(rig.sys.drive.port_address, 0);
  EXPECT_EQ(rig.Text(7), " LPT1 -  No port found");
  EXPECT_EQ(rig.Text(11), "ERROR:  NO  PRINTER  PORTS  FOUND!");
  EXPECT_EQ(rig.Text(12), "        Drive hardware will not function.");
  // ASSERT ends the test on a wrong count, since the next lines index the list.
  ASSERT_EQ(rig.fake.tone.tones.size(), 2u);
  EXPECT_EQ(rig.fake.tone.tones[0].hertz, 523);
  EXPECT_EQ(rig.fake.tone.tones[0].milliseconds, 500);
  // With no port chosen, no idle byte follows the test bytes.
  EXPECT_EQ(rig.ports.writes.size(), 3u) << "only the three test bytes";
}

TEST(PortSearch, SeveralPortsAskUntilTheNumberNamesOneThatAnswered) {
  SearchRig rig({platform::kLpt1Address, platform::kLpt2Address});
  // 3 did not answer, 7 is no port, "x" is no number: each is asked again.
  rig.fake.terminal.Type("3\rx\r7\r2\r");
  shell::SearchPrinterPort(rig.sys);
  EXPECT_EQ(rig.sys.drive.port_address, platform::kLpt2Address);
  ASSERT_FALSE(rig.ports.writes.empty());
  EXPECT_EQ(rig.ports.writes.back(), std::make_pair(platform::kLpt2Address, std::uint8_t{0x00}))
      << "the chosen port gets the idle byte";
  EXPECT_TRUE(rig.fake.terminal.Exhausted());
  // The four answers 3, x, 7 and 2 need four questions.
  EXPECT_EQ(rig.fake.tone.tones.size(), 4u) << "one beep per question";

  // LPT2 lies between two ports that answered, so 2 is a valid port number and must still be
  // refused.
  SearchRig two({platform::kLpt1Address, platform::kLpt3Address});
  two.fake.terminal.Type("2\r3\r");
  shell::SearchPrinterPort(two.sys);
  EXPECT_EQ(two.sys.drive.port_address, platform::kLpt3Address);
  std::vector<std::string> want = {
      "Printer port search result :", "", " LPT1 -  Port found", " LPT2 -  No port found", " LPT3 -  Port found",
      "", "More than one printer port detected.", "Type in the number only of the LPT port",
      "connected to the drive : 2",
      "", "More than one printer port detected.", "Type in the number only of the LPT port",
      "connected to the drive : 3", ""};
  std::vector<std::string> got;
  // Rows 5 to 18 hold the report of five rows, then two questions of three rows, each set off by a
  // blank row. The refused answer stays in view above the second question.
  for (int r = 5; r <= 18; ++r) got.push_back(two.Text(r));
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace altaz
