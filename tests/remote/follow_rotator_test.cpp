// Following a rotator client on the simulated mount, with the in-memory listener playing
// the clients: far positions slewed, near ones tracked, answers during a slew, stop, one
// several clients, refused lines, clients that go away, a listener that cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "platform/terminal.h"
#include "remote/follow_rotator.h"
#include "screen/screen.h"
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
  EXPECT_NEAR(f.rig.sys.mount.alt.position, 41, 1e-9);
  EXPECT_NEAR(f.rig.sys.mount.az.position, 202.25, 1e-9);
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

TEST(FollowRotator, StopRampsTheMountDownAndANewerPositionReTargetsTheSlew) {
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
    // From full speed the stop ramps down: a few steps more after the S, at growing
    // delays, up to the track delay.
    const auto& writes = f.rig.fake.mount.writes();
    const auto trace = testing::StepTrace(f.rig.fake.mount, 1, f.rig.fake.clock.MonotonicNanos());
    std::vector<std::int64_t> after;
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
      if (writes[i + 1].time_ns > f.At(1) && trace[i].low != 0) after.push_back(trace[i].delay_ns);
    }
    ASSERT_GE(after.size(), 2u);
    EXPECT_LE(static_cast<int>(after.size()), f.rig.sys.drive.az.ramp_steps + 1);
    EXPECT_LT(after.front(), after[after.size() - 2]) << "slower towards the end";
  }
  {
    FollowRig f;
    FakeClient& client = f.Client();
    client.Send("P 220 30\n");
    client.Send("P 190 50\n", f.At(0.2));  // both during the first slew: the newer wins
    client.Send("P 170 60\n", f.At(0.3));
    client.Send("p\n", f.At(0.5));
    // Each answer goes out within a step's delay of its command, with a position waiting
    // for the run or not.
    std::vector<double> answered;
    client.on_receive = [&](FakeClient&, std::int64_t now) { answered.push_back(static_cast<double>(now - f.t0) / kSecond); };
    f.Run(20000);
    const auto lines = client.ReceivedLines();
    ASSERT_EQ(lines.size(), 5u) << client.received();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"RPRT 0", "RPRT 0", "RPRT 0"}));
    ASSERT_EQ(answered.size(), 4u);
    const double sent[] = {0, 0.2, 0.3, 0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(answered[i], sent[i], 0.005) << i;
    EXPECT_GT(std::stod(lines[3]), 180.0);
    EXPECT_LT(std::stod(lines[3]), 210.0) << "answered on the way";
    EXPECT_NEAR(f.rig.sys.mount.alt.position, 60, 0.005);
    EXPECT_NEAR(f.rig.sys.mount.az.position, 170, 0.005);
    EXPECT_EQ(f.AltSteps(), 3000);
    EXPECT_EQ(f.AzSteps(), -1000);
    EXPECT_EQ(f.Lost(), 0);
    // Re-targeted at once, not after the slew: once the position that turns azimuth
    // back has come, azimuth goes on up only through its ramp-down.
    const auto& writes = f.rig.fake.mount.writes();
    const auto trace = testing::StepTrace(f.rig.fake.mount, 1, f.rig.fake.clock.MonotonicNanos());
    int up_after = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) up_after += writes[i + 1].time_ns > f.At(0.3) && trace[i].low > 0;
    EXPECT_LE(up_after, f.rig.sys.drive.az.ramp_steps);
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

// One client keeps its socket full of queries and reads its answers; one connected
// before it asks and sends a position; one more connects during the flood; and a fourth
// sends as much but reads none of its answers. The others are served at their turns, the
// position is slewed to with every step, the flood is read no faster than its allowance,
// and the one that reads nothing is dropped with a line on the screen.
TEST(FollowRotator, AFloodingClientTakesItsTurnsAndOneThatLeavesItsAnswersUnreadIsDropped) {
  FollowRig f;
  FakeClient& flood = f.Client();
  FakeClient& quiet = f.Client();
  std::string lots;
  for (int i = 0; i < 524288; ++i) lots += "p\n";  // a megabyte: more than the run can read
  flood.Send(lots);
  quiet.Send("p\nP 185 35\n");
  std::optional<std::size_t> flood_lines_then;  // when the quiet client had its first answer
  quiet.on_receive = [&](FakeClient&, std::int64_t) {
    if (!flood_lines_then) flood_lines_then = flood.ReceivedLines().size();
  };
  FakeClient& late = f.Client(0.001);
  late.Send("p\n", f.At(0.002));
  FakeClient& deaf = f.Client(0.5);
  deaf.reads_answers = false;
  deaf.Send(lots, f.At(0.5));
  f.Run(9000);

  ASSERT_TRUE(flood_lines_then);
  EXPECT_LE(*flood_lines_then, platform::kTcpReadChunk) << "the quiet client waited behind the flood";
  const auto lines = quiet.ReceivedLines();
  ASSERT_EQ(lines.size(), 3u) << quiet.received();
  EXPECT_EQ(lines[2], "RPRT 0");
  EXPECT_EQ(late.ReceivedLines().size(), 2u) << "the newcomer is served during the flood";
  EXPECT_EQ(f.AltSteps(), 500);
  EXPECT_EQ(f.AzSteps(), 500);
  EXPECT_EQ(f.Lost(), 0);

  const double seconds = static_cast<double>(f.rig.fake.clock.MonotonicNanos() - f.t0) / kSecond;
  const double flood_read = static_cast<double>(flood.ReceivedLines().size());  // two lines a "p\n"
  EXPECT_GT(flood_read, 0);
  EXPECT_LE(flood_read, platform::kTcpReadBurst + platform::kTcpReadRate * seconds + platform::kTcpReadChunk)
      << "in " << seconds << " s";

  EXPECT_TRUE(deaf.closed_by_program());
  EXPECT_EQ(f.rig.Text(12, 3, 53), "Dropped      : 127.0.0.1:50003, answers not read") << f.rig.Screen();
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

// The run screen stays up through a slew: its Mount row says "slewing" and the Date &
// Times clock goes on; tracking steps say "tracking" until the positions stop coming.
TEST(FollowRotator, TheMountRowAndTheClockFollowASlewAndTracking) {
  FollowRig f;
  screen::RedrawScreen(f.rig.sys);  // the panels, with their clock kept going as the program does
  screen::KeepPanelClockTicking(f.rig.sys);
  FakeClient& client = f.Client();
  client.Send("P 210 30\n");              // 30 degrees of azimuth: a slew of seconds
  client.Send("P 210.5 30\n", f.At(14));  // then near: tracking steps
  std::vector<std::string> rows_in_slew, clocks_in_slew, rows_after;
  std::int64_t slew_from = -1, slew_to = -1;
  f.rig.fake.terminal.on_key_test = [&] {
    const std::string row = f.rig.Text(11, 3, 53), clock = f.rig.Text(5, 58, 78);
    if (f.rig.sys.mount.slew_mode) {
      if (slew_from < 0) slew_from = f.rig.fake.clock.MonotonicNanos();
      slew_to = f.rig.fake.clock.MonotonicNanos();
      if (rows_in_slew.empty() || rows_in_slew.back() != row) rows_in_slew.push_back(row);
      if (clocks_in_slew.empty() || clocks_in_slew.back() != clock) clocks_in_slew.push_back(clock);
    } else if (f.rig.fake.clock.MonotonicNanos() > f.At(13)) {
      if (rows_after.empty() || rows_after.back() != row) rows_after.push_back(row);
    }
  };
  f.Run(20000);
  EXPECT_EQ(rows_in_slew, std::vector<std::string>{"Mount        : slewing"}) << f.rig.Screen();
  const auto slew_seconds = static_cast<std::size_t>((slew_to - slew_from) / kSecond);
  ASSERT_GE(slew_seconds, 2u);
  EXPECT_GE(clocks_in_slew.size(), slew_seconds) << "the clock stood still during the slew";
  EXPECT_EQ(rows_after, (std::vector<std::string>{"Mount        : on target", "Mount        : tracking",
                                                  "Mount        : on target"}))
      << "on target after the slew, tracking the near position, on target again 3 s later";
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
        "Mount        : tracking"}},
      // Parked below the limit with decimal commas; the queries and the quit that follow
      // leave the last command as it was.
      {" 1.2000000000E+01\r\n 1.8000000000E+02\r\n",
       "P 181,50 0,00\np\n\\dump_state\nq\n",
       {"Client       : none", "Last command : P 181,50 0,00", "Target       : Alt  10.00°   Az  181.50°",
        "               held at the low limit", "Mount        : tracking"}},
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

// Queries leave the screen as it is, but one from another client names it as the last.
TEST(FollowRotator, AQueryFromAnotherClientNamesItOnTheClientRow) {
  FollowRig f;
  FakeClient& first = f.Client();
  first.Send("P 181 31\n");
  f.Client(0.5);  // the last to connect, until the first asks again
  first.Send("p\n", f.At(1));
  f.Run(3000);
  EXPECT_EQ(first.ReceivedLines().size(), 3u);
  EXPECT_EQ(f.rig.Rows(7, 8, 3, 53), (std::vector<std::string>{"Clients      : 2, last 127.0.0.1:50000",
                                                                "Last command : P 181 31"}))
      << f.rig.Screen();
}

// A satellite program's rotator cycle, as gpredict runs it. Every cycle it compares the
// rotator's last reported position with where the satellite is; when either axis is off
// by more than its tolerance it sends the position, and 100 ms later it asks for the
// rotator's. Before the pass it parks the rotator at the rise azimuth and its Min El of 0.
// Its numbers come with a decimal comma, as a German desktop prints them.
class SatelliteProgram {
 public:
  static constexpr double kTolerance = 2;     // degrees
  static constexpr double kCycle = 0.8;       // seconds
  static constexpr double kRise = 30;         // seconds after the start
  static constexpr double kSet = 270;
  static constexpr double kRiseAz = 320;      // across North to 40 degrees, up to 60
  static constexpr double kPassAz = 80;
  static constexpr double kMaxEl = 60;

  struct Sample {
    double t;            // seconds after the start, when the position was answered
    double az, el;       // the rotator's answer
    double want_az, want_el;
  };

  SatelliteProgram(FakeClient& client, const FollowRig& rig) : client_(client), rig_(rig) {
    client_.on_receive = [this](FakeClient&, std::int64_t now) { Read(now); };
    Cycle(0);
  }

  // Where the program wants the rotator at `t` seconds: the satellite, or the park.
  static std::pair<double, double> Wanted(double t) {
    if (t < kRise) return {kRiseAz, 0};
    const double f = std::min(1.0, (t - kRise) / (kSet - kRise));
    return {std::fmod(kRiseAz + kPassAz * f, 360.0), kMaxEl * std::sin(M_PI * f)};
  }
  static double AzimuthApart(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

  const std::vector<Sample>& samples() const { return samples_; }
  const std::vector<std::string>& wrong_answers() const { return wrong_; }
  int cycles() const { return cycles_; }
  int positions_sent() const { return sent_; }

 private:
  enum class Expect { kRprt, kPosition };

  void Cycle(double t) {
    ++cycles_;
    cycle_t_ = t;
    const auto [az, el] = Wanted(t);
    if (samples_.empty() || AzimuthApart(samples_.back().az, az) > kTolerance ||
        std::fabs(samples_.back().el - el) > kTolerance) {
      char line[64];
      std::snprintf(line, sizeof line, "P %.2f %.2f\n", az, el);
      for (char* c = line; *c != 0; ++c) *c = *c == '.' ? ',' : *c;
      client_.Send(line, rig_.At(t));
      expect_.push_back(Expect::kRprt);
      ++sent_;
    }
    client_.Send("p\n", rig_.At(t + 0.1));
    expect_.push_back(Expect::kPosition);
  }

  void Read(std::int64_t now) {
    const auto lines = client_.ReceivedLines();
    while (!expect_.empty() && read_ < lines.size() && client_.received().back() == '\n') {
      if (expect_.front() == Expect::kRprt) {
        if (lines[read_] != "RPRT 0") wrong_.push_back(lines[read_]);
        ++read_;
        expect_.pop_front();
        continue;
      }
      if (read_ + 1 >= lines.size()) return;
      const double t = static_cast<double>(now - rig_.t0) / kSecond;
      char* end = nullptr;
      const double az = std::strtod(lines[read_].c_str(), &end);
      const double el = std::strtod(lines[read_ + 1].c_str(), &end);
      if (lines[read_].find('.') == std::string::npos || lines[read_ + 1].find('.') == std::string::npos) {
        wrong_.push_back(lines[read_] + " / " + lines[read_ + 1]);
      }
      const auto [want_az, want_el] = Wanted(t);
      samples_.push_back({t, az, el, want_az, want_el});
      read_ += 2;
      expect_.pop_front();
      if (cycle_t_ + kCycle < kSet + 5) Cycle(cycle_t_ + kCycle);
    }
  }

  FakeClient& client_;
  const FollowRig& rig_;
  std::deque<Expect> expect_;
  std::size_t read_ = 0;
  double cycle_t_ = 0;
  int cycles_ = 0;
  int sent_ = 0;
  std::vector<Sample> samples_;
  std::vector<std::string> wrong_;
};

TEST(FollowRotator, ASatelliteProgramsCycleStaysEngagedThroughAPassAcrossNorth) {
  FollowRig f;
  // Loaded motors: they start and stop at once only up to 400 half-steps a second (the
  // track speeds are 333 and 250) and run at most 1100 (the slew speeds 1000 and 833).
  f.rig.fake.mount.set_limits({400, 1100}, {400, 1100});
  SatelliteProgram program(f.Client(), f);
  auto& terminal = f.rig.fake.terminal;
  terminal.idle_poll_limit = 100'000'000;
  bool quit = false;
  terminal.on_key_test = [&] {
    if (!quit && f.rig.fake.clock.MonotonicNanos() >= f.At(SatelliteProgram::kSet + 6)) {
      terminal.Type("q");
      quit = true;
    }
  };
  remote::FollowRotatorClient(f.rig.sys);

  EXPECT_EQ(program.wrong_answers(), std::vector<std::string>{}) << "every answer RPRT 0 or a position";
  const auto& samples = program.samples();
  ASSERT_EQ(static_cast<int>(samples.size()), program.cycles()) << "every cycle's question answered";
  EXPECT_GE(program.cycles(), static_cast<int>((SatelliteProgram::kSet + 5) / SatelliteProgram::kCycle) - 1);
  f.rig.fake.clock.Advance(kSecond);  // a stop too abrupt shows once the rotors have stood
  EXPECT_EQ(f.Lost(), 0);

  // The park is reached before the rise: the low limit on the rise azimuth. From then on
  // the mount is never further from the satellite than the tolerance (the program
  // re-points only past it) plus what the satellite moves before the program sees it.
  const double low_limit = f.rig.sys.drive.alt_low_limit;
  std::size_t first = 0;
  while (first < samples.size() && (SatelliteProgram::AzimuthApart(samples[first].az, SatelliteProgram::kRiseAz) > 0.01 ||
                                    std::fabs(samples[first].el - low_limit) > 0.01)) {
    ++first;
  }
  ASSERT_LT(first, samples.size()) << "the park was never reached";
  EXPECT_LT(samples[first].t, SatelliteProgram::kRise);
  double worst = 0;
  for (std::size_t i = first; i < samples.size(); ++i) {
    const auto& s = samples[i];
    const double el_off = std::fabs(s.el - std::max(s.want_el, low_limit));
    worst = std::max({worst, SatelliteProgram::AzimuthApart(s.az, s.want_az), el_off});
  }
  EXPECT_LE(worst, SatelliteProgram::kTolerance + 1.0);
  EXPECT_GT(program.positions_sent(), 20) << "the program re-pointed along the pass";

  // Clockwise all the way: 140 degrees to the park, then 80 across North.
  EXPECT_NEAR(f.AzSteps() * 0.01, 220, SatelliteProgram::kTolerance);
  EXPECT_NEAR(f.rig.sys.mount.az.position, 400, SatelliteProgram::kTolerance) << "counted on past 360, as the motor went";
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
    EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), testing::KeysExhausted);
    EXPECT_EQ(rig.fake.listener.opens(), 1) << open;
    EXPECT_FALSE(rig.fake.listener.open());
    EXPECT_EQ(rig.Text(2, 3, 53), "    Pointing & Tracking Menu") << open;
  }
}

}  // namespace
}  // namespace altaz
