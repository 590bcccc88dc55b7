// Following a rotator client on the simulated mount, with the in-memory listener playing
// the clients: far positions slewed, near ones tracked, answers during a slew, stop, one
// several clients, refused lines, clients that go away, a listener that cannot open.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "platform/terminal.h"
#include "remote/follow_rotator.h"
#include "shell/main_menu.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::FakeClient;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;

// The test setup (0.01 degree steps, altitude low limit 10, no cable snag) with the
// mount at altitude 30, azimuth 180 unless a position is given, and one client that is
// there from the start.
struct FollowRig {
  explicit FollowRig(const std::string& setup = testing::kTestSetup,
                     const std::string& position = testing::kTestPosition) {
    rig.WriteDataFiles(setup, position);
    rig.PrepareDrive();
    t0 = rig.fake.clock.MonotonicNanos();
  }
  std::int64_t At(double seconds) const { return t0 + static_cast<std::int64_t>(seconds * kSecond); }
  FakeClient& Client(double connect_at = 0) { return rig.fake.listener.Connect(At(connect_at)); }
  // Runs until Q, pressed after about `idle_ms` idle passes of a millisecond each.
  void Run(int idle_ms) {
    rig.fake.terminal.Pause(idle_ms);
    rig.fake.terminal.Type("q");
    remote::FollowRotatorClient(rig.sys);
  }
  long AltSteps() const { return rig.fake.mount.high().position; }
  long AzSteps() const { return rig.fake.mount.low().position; }
  long Lost() const { return rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps; }

  Rig rig;
  std::int64_t t0 = 0;
};

// A "p" answer as two numbers.
std::pair<double, double> Position(const std::vector<std::string>& lines, std::size_t first) {
  return {std::stod(lines.at(first)), std::stod(lines.at(first + 1))};
}

TEST(FollowRotator, FarPositionsAreSlewedNearOnesTrackedAndTheMotorsMadeTheCountedSteps) {
  FollowRig f;
  FakeClient& client = f.Client();
  client.Send("P 200 40\n");             // 20 degrees away: a slew
  client.Send("p\n", f.At(0.5));          // during the slew
  client.Send("P 201 40.5\n", f.At(10));  // near: tracking steps from the slew's end
  client.Send("P 202.25 41\n", f.At(11));
  client.Send("\\get_pos\n", f.At(12));
  f.Run(20000);

  const auto lines = client.ReceivedLines();
  ASSERT_EQ(lines.size(), 7u) << client.received();
  EXPECT_EQ(lines[0], "RPRT 0");
  auto [az, alt] = Position(lines, 1);
  EXPECT_GT(az, 180.5) << "the position counted so far";
  EXPECT_LT(az, 199.5);
  EXPECT_GT(alt, 30);
  EXPECT_LT(alt, 40);
  EXPECT_EQ(lines[3], "RPRT 0");
  EXPECT_EQ(lines[4], "RPRT 0");
  EXPECT_EQ(lines[5], "202.250000");
  EXPECT_EQ(lines[6], "41.000000");

  // 1000 + 50 + 50 altitude steps and 2000 + 100 + 125 azimuth steps, none lost.
  EXPECT_EQ(f.AltSteps(), 1100);
  EXPECT_EQ(f.AzSteps(), 2225);
  EXPECT_EQ(f.Lost(), 0);
  EXPECT_NEAR(f.rig.sys.mount.alt, 41, 1e-9);
  EXPECT_NEAR(f.rig.sys.mount.az, 202.25, 1e-9);
  EXPECT_FALSE(f.rig.sys.mount.motors_off) << "the windings stay on after the run";

  // The last 225 steps are the tracking steps, at the track delays (30 and 40 units);
  // the slew ran faster than that.
  const auto trace = testing::StepTrace(f.rig.fake.mount, 1, f.rig.fake.clock.MonotonicNanos());
  ASSERT_GE(trace.size(), 2225u);
  for (std::size_t i = trace.size() - 225; i < trace.size(); ++i) EXPECT_GE(trace[i].delay_ns, 3'000'000) << i;
  EXPECT_LT(trace[1500].delay_ns, 2'000'000) << "the slew runs at its slew speed";

  // POSITION.DAT holds where the run left the mount.
  const std::string saved = core::FormatScientific(41) + "\r\n" + core::FormatScientific(202.25) + "\r\n";
  EXPECT_EQ(f.rig.fake.dir.Read("POSITION.DAT").substr(0, saved.size()), saved);
  EXPECT_FALSE(f.rig.fake.listener.open()) << "the listener is closed when the run ends";
}

TEST(FollowRotator, StopHoldsTheMountWhereItIsAndAPositionDuringASlewIsTakenAfterIt) {
  {
    FollowRig f;
    FakeClient& client = f.Client();
    client.Send("P 300 30\n");        // 120 degrees: a long slew
    client.Send("S\n", f.At(1));
    client.Send("p\n", f.At(5));
    f.Run(6000);
    const auto lines = client.ReceivedLines();
    ASSERT_EQ(lines.size(), 4u) << client.received();
    EXPECT_EQ(lines[1], "RPRT 0");
    const auto [az, alt] = Position(lines, 2);
    EXPECT_GT(az, 181);
    EXPECT_LT(az, 290) << "stopped on the way";
    EXPECT_DOUBLE_EQ(alt, 30);
    EXPECT_NEAR(az, 180 + f.AzSteps() * 0.01, 1e-6) << "the counted position is where the motor is";
    EXPECT_EQ(f.Lost(), 0);
    EXPECT_EQ(f.rig.Text(11, 3, 53), "Mount        : stopped, holding");
  }
  {
    FollowRig f;
    FakeClient& client = f.Client();
    client.Send("P 220 30\n");
    client.Send("P 190 50\n", f.At(0.2));  // both during the first slew: the newer wins
    client.Send("P 170 60\n", f.At(0.3));
    f.Run(20000);
    EXPECT_EQ(client.received(), "RPRT 0\nRPRT 0\nRPRT 0\n");
    EXPECT_NEAR(f.rig.sys.mount.alt, 60, 0.005);
    EXPECT_NEAR(f.rig.sys.mount.az, 170, 0.005);
    EXPECT_EQ(f.AltSteps(), 3000);
    EXPECT_EQ(f.rig.fake.mount.low().steps_up, 4000);  // 220 first, then back past 180
    EXPECT_EQ(f.AzSteps(), -1000);
    EXPECT_EQ(f.Lost(), 0);
  }
}

TEST(FollowRotator, AzimuthsTakeTheShortWayAndSlewsHonourTheCableSnagOption) {
  // From azimuth 359: tracking across north to 1.5 and back to 358, the short way.
  {
    FollowRig f(testing::kTestSetup, " 3.0000000000E+01\r\n 3.5900000000E+02\r\n1\r\n1\r\n");
    FakeClient& client = f.Client();
    client.Send("P 1.5 30\n");
    client.Send("P -2 30\n", f.At(2));  // a -180..180 client's 358
    client.Send("p\n", f.At(4));
    f.Run(5000);
    EXPECT_EQ(client.received(), "RPRT 0\nRPRT 0\n358.000000\n30.000000\n");
    EXPECT_EQ(f.rig.fake.mount.low().steps_up, 250);
    EXPECT_EQ(f.AzSteps(), -100);
  }
  // A slew from 350 to 10: 20 degrees clockwise, or 340 back with the cable-snag option.
  for (int cable_snag : {0, 1}) {
    std::string setup = testing::kTestSetup;
    const std::string plain = "\r\n0\r\n0\r\n0\r\n10.0000";  // invert, cable snag, swap, low limit
    setup.replace(setup.find(plain), plain.size(), "\r\n0\r\n" + std::to_string(cable_snag) + "\r\n0\r\n10.0000");
    FollowRig f(setup, " 3.0000000000E+01\r\n 3.5000000000E+02\r\n1\r\n1\r\n");
    ASSERT_EQ(f.rig.sys.drive.cable_snag, cable_snag);
    f.Client().Send("P 10 30\n");
    f.Run(60000);
    EXPECT_EQ(f.AzSteps(), cable_snag ? -34000 : 2000) << cable_snag;
    EXPECT_EQ(f.Lost(), 0);
  }
}

TEST(FollowRotator, BadLinesAreRefusedAndNothingMoves) {
  FollowRig f;
  const std::string setup_before = f.rig.fake.dir.Read("SETUP.DAT");
  const std::string position_before = f.rig.fake.dir.Read("POSITION.DAT");
  FakeClient& client = f.Client();
  client.Send("P 120 -91\nP 120 91\nP nan 30\nP 120\n" + std::string(300, '9') + "\nM 2 50\nF 1\n\\dump_state\n_\n");
  f.Run(200);
  const auto lines = client.ReceivedLines();
  const std::vector<std::string> want_first = {"RPRT -1", "RPRT -1", "RPRT -1", "RPRT -1",
                                               "RPRT -8", "RPRT -11", "RPRT -4", "1",
                                               "2",       "min_az=0.000000"};
  ASSERT_GE(lines.size(), want_first.size() + 6);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), want_first);
  EXPECT_EQ(lines[11], "min_el=10.000000") << "the altitude low limit";
  EXPECT_EQ(lines[15], "done");
  EXPECT_EQ(lines.back().find("altaz 2.00"), 0u);
  EXPECT_EQ(f.rig.fake.mount.writes().size(), 2u) << "the idle byte, then the windings on where they stand";
  EXPECT_EQ(f.AltSteps(), 0);
  EXPECT_EQ(f.AzSteps(), 0);
  EXPECT_EQ(f.rig.fake.dir.Read("SETUP.DAT"), setup_before);
  EXPECT_EQ(f.rig.fake.dir.Read("POSITION.DAT"), position_before);
}

TEST(FollowRotator, AFloodOfLinesIsAnsweredInTurnWhileTheMountMoves) {
  FollowRig f;
  FakeClient& client = f.Client();
  std::string flood;
  for (int i = 0; i < 500; ++i) flood += "p\n";
  client.Send("P 185 35\n" + flood);  // all in one piece, the slew under way
  client.Send("\\get_pos\n", f.At(8));
  f.Run(9000);
  const auto lines = client.ReceivedLines();
  ASSERT_EQ(lines.size(), 1u + 2 * 501) << "every line answered, none lost";
  EXPECT_EQ(lines[0], "RPRT 0");
  EXPECT_EQ(lines[1], "180.000000") << "the first queries come before the first step";
  EXPECT_EQ(lines[lines.size() - 2], "185.000000");
  EXPECT_EQ(lines.back(), "35.000000");
  EXPECT_EQ(f.AltSteps(), 500);
  EXPECT_EQ(f.AzSteps(), 500);
  EXPECT_EQ(f.Lost(), 0);
}

TEST(FollowRotator, SeveralClientsAtOnceAndClientsThatGoAwayEndNothing) {
  FollowRig f;
  FakeClient& first = f.Client();
  FakeClient& second = f.Client(0.1);
  first.Send("P 210 30\n");
  first.HangUp(f.At(0.3));  // mid-slew
  second.Send("p\n", f.At(0.2));
  // One axis alone moves at its track speed: 3000 steps of 4 ms.
  FakeClient& third = f.Client(13);
  third.Send("p\nq\n", f.At(13.1));
  FakeClient& gone = f.Client(14);  // gone before its answer can be sent
  gone.refuse_sends = true;
  gone.Send("p\n", f.At(14.1));
  FakeClient& fourth = f.Client(15);
  fourth.Send("p\nq\n", f.At(15.1));
  f.Run(16000);

  EXPECT_EQ(first.received(), "RPRT 0\n");
  const auto during = second.ReceivedLines();
  ASSERT_EQ(during.size(), 2u) << second.received();
  EXPECT_GT(std::stod(during[0]), 180.0) << "served beside the first, during its slew";
  EXPECT_LT(std::stod(during[0]), 210.0);
  EXPECT_EQ(third.received(), "210.000000\n30.000000\n") << "the slew ran to its end";
  EXPECT_TRUE(gone.closed_by_program());
  EXPECT_EQ(fourth.received(), "210.000000\n30.000000\n");
  EXPECT_TRUE(fourth.closed_by_program()) << "q closes the connection";
  EXPECT_EQ(f.AzSteps(), 3000);
  EXPECT_EQ(f.Lost(), 0);
}

TEST(FollowRotator, TheScreenShowsTheListenerClientsLastMovingCommandAndTarget) {
  struct Case {
    const char* position;  // POSITION.DAT's altitude and azimuth lines
    const char* sent;
    std::vector<std::string> rows;  // window rows 6..10
  } cases[] = {
      {" 3.0000000000E+01\r\n 1.8000000000E+02\r\n",
       "P 181 31\n",
       {"Client       : 127.0.0.1:50000", "Last command : P 181 31", "Target       : Alt  31.00°   Az  181.00°", "",
        "Mount        : on target"}},
      // Parked below the limit with decimal commas; the queries and the quit that follow
      // leave the last command as it was.
      {" 1.2000000000E+01\r\n 1.8000000000E+02\r\n",
       "P 181,50 0,00\np\n\\dump_state\nq\n",
       {"Client       : none", "Last command : P 181,50 0,00", "Target       : Alt  10.00°   Az  181.50°",
        "               held at the low limit", "Mount        : on target"}},
      {" 3.0000000000E+01\r\n 1.8000000000E+02\r\n",
       "P 181 95\np\n",
       {"Client       : 127.0.0.1:50000", "Last command : P 181 95  (refused)", "Target       : none", "",
        "Mount        : waiting for a position"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    FollowRig f(testing::kTestSetup, std::string(c.position) + "1\r\n1\r\n");
    FakeClient& client = f.Client();
    client.Send(c.sent);
    f.Run(100);
    std::vector<std::string> want = {"Follow a rotator client", "~~~~~~~~~~~~~~~~~~~~~~~", "",
                                     "Listening on 127.0.0.1:4533  (rotctld protocol)", ""};
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    want.insert(want.end(), {"", "Q to stop"});
    EXPECT_EQ(f.rig.Rows(2, 13, 3, 53), want) << f.rig.Screen();
    EXPECT_EQ(f.rig.Colour(3, 13), core::kYellow);
    EXPECT_EQ(f.rig.Colour(3, 5), core::kGreen);
  }
  FollowRig f;
  f.Client().Send("P 181 31\n");
  f.Run(100);
  EXPECT_EQ(f.rig.Text(19, 58, 78), "Altitude =    31.00°") << "the panels keep running";
}

TEST(FollowRotator, AListenerThatCannotOpenIsReportedAndTheRunReturns) {
  FollowRig f;
  f.rig.fake.listener.open_error = "Address already in use";
  f.rig.fake.terminal.Type(" ");
  remote::FollowRotatorClient(f.rig.sys);
  EXPECT_EQ(f.rig.Text(5, 3, 53), "Cannot listen on 127.0.0.1:4533 :");
  EXPECT_EQ(f.rig.Text(6, 3, 53), "Address already in use");
  EXPECT_EQ(f.rig.Text(8, 3, 53), "Press any key to return to the menu.");
  EXPECT_EQ(f.rig.fake.tone.tones.size(), 1u);
  EXPECT_TRUE(f.rig.fake.terminal.Exhausted());
}

TEST(FollowRotator, PointingMenuDOrDStartsTheRunAndQReturnsToTheMenu) {
  for (const char* open : {"PD", "Pd"}) {
    Rig rig;
    rig.StartUp();
    rig.fake.terminal.Type(open);
    rig.fake.terminal.Pause(10);
    rig.fake.terminal.Type("q");
    EXPECT_THROW(shell::MainMenuLoop(rig.sys), testing::KeysExhausted);
    EXPECT_EQ(rig.fake.listener.opens(), 1) << open;
    EXPECT_FALSE(rig.fake.listener.open());
    EXPECT_EQ(rig.Text(2, 3, 53), "    Pointing & Tracking Menu") << open;
  }
}

}  // namespace
}  // namespace altaz
