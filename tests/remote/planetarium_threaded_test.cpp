// The planetarium run's tracking with the motion core in its own thread, on the real
// clock, its client on a loopback socket: the mount follows the tracked object while the
// run's pass is held up, a client's stop and sync take effect at the next pass, and another
// endpoint taking the mount in the middle of a pass ends the core's run where the motors are.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "core/motion_link.h"
#include "platform/posix_tcp_listener.h"
#include "remote/lx200_protocol.h"
#include "remote/serve_planetarium.h"
#include "support/harness.h"
#include "support/threaded_rig.h"

namespace altaz {
namespace {

constexpr double kStep = 0.001;  // degrees, on both axes
constexpr double kStartAlt = 80, kStartAz = 200;

// The test setup with steps of a thousandth of a degree, so that high in the south-west the
// sky's turning makes a dozen azimuth steps a second.
std::string FineSetup() {
  std::string s = testing::kTestSetup;
  const std::string coarse = " 1.0000000000E-02\r\n 1.0000000000E-02\r\n";
  s.replace(s.find(coarse), coarse.size(), " 1.0000000000E-03\r\n 1.0000000000E-03\r\n");
  return s;
}
constexpr const char* kHighPosition = " 8.0000000000E+01\r\n 2.0000000000E+02\r\n1\r\n1\r\n";

struct Equatorial {
  double ra = 0;  // hours
  double dec = 0;
};

// A client on a loopback socket; its answers are read and dropped.
class Client {
 public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return connected_; }
  void Send(const std::string& text) {
    char sink[512];
    while (::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }

 private:
  int fd_;
  bool connected_ = false;
};

struct PlanetariumThreadRig {
  PlanetariumThreadRig() : rig(FineSetup(), kHighPosition, listener) {
    remote::PlanetariumHooks hooks;
    hooks.serve = [this](std::int64_t until) {
      if (hold_s > 0) {
        // The main thread held up (a terminal that blocks): no client served, no pass.
        const double s = hold_s;
        hold_s = 0;
        timespec nap{static_cast<time_t>(s), static_cast<long>((s - std::floor(s)) * 1e9)};
        nanosleep(&nap, nullptr);
        return;
      }
      if (give_way_in_pass && rig.sys.motion.moving()) {
        give_way_in_pass = false;
        motion->GiveWay();  // as another endpoint's command taken while the clients are served
        return;
      }
      motion->endpoint().Service(until, [this] { return motion->ActionWaiting(); });
    };
    motion = std::make_unique<remote::PlanetariumMotion>(rig.sys, hooks);
  }
  std::int64_t Now() { return rig.clock.MonotonicNanos(); }
  // Serves the clients until a command that moves the mount waits (for at most 5 s).
  bool ServeUntilAction() {
    const std::int64_t end = Now() + 5'000'000'000;
    while (!motion->ActionWaiting() && Now() < end) motion->endpoint().Service(Now() + 10'000'000);
    return motion->ActionWaiting();
  }

  Equatorial RaDecOf(double alt, double az) {
    System& sys = rig.sys;
    astro::UpdateClock(sys);
    sys.sky.altitude = alt;
    sys.sky.azimuth = az;
    astro::HorizontalToEquatorial(sys);
    return {sys.sky.ra / 15, sys.sky.dec};
  }
  // Where the object is now (no refraction and no alignment points: the mount's angles).
  std::pair<double, double> AltAzOf(const Equatorial& e) {
    System& sys = rig.sys;
    astro::UpdateClock(sys);
    sys.sky.dec = e.dec;
    sys.sky.hour_angle = sys.clock.lst - e.ra;
    astro::KeepHourAngle(sys.sky.hour_angle);
    astro::EquatorialToHorizontal(sys);
    return {sys.sky.altitude, sys.sky.azimuth};
  }
  // A goto to the place as the client sends it; true once the slew has ended and tracking begun.
  bool GotoAndTrack(Client& client, const Equatorial& e) {
    client.Send(":Sr" + remote::RaText(e.ra, remote::Lx200Precision::kHigh) + "#:Sd" +
                remote::DecText(e.dec, remote::Lx200Precision::kHigh) + "#:MS#");
    if (!ServeUntilAction()) return false;
    motion->Work();
    return motion->state() == "tracking";
  }
  static Equatorial Sent(const Equatorial& e) {
    return {*remote::ParseRaText(remote::RaText(e.ra, remote::Lx200Precision::kHigh)),
            *remote::ParseDecText(remote::DecText(e.dec, remote::Lx200Precision::kHigh))};
  }
  // The core has ended its run, and the mount's record is where the simulated motors are.
  void ExpectRestingOnTheMotors() {
    const auto& d = rig.sys.drive;
    EXPECT_FALSE(rig.sys.motion.moving());
    EXPECT_NEAR(rig.sys.mount.alt.position, kStartAlt + d.alt.sign * rig.mount.high().position * kStep, 1e-9);
    EXPECT_NEAR(rig.sys.mount.az.position, kStartAz + d.az.sign * rig.mount.low().position * kStep, 1e-9);
    EXPECT_EQ(rig.mount.high().lost_steps + rig.mount.low().lost_steps, 0);
  }

  // The run's endpoint open and its target where the mount points.
  bool Listen() {
    std::string error;
    if (!motion->endpoint().Open(error)) {
      ADD_FAILURE() << error;
      return false;
    }
    motion->Begin();
    return true;
  }
  // An object a little off the mount's start, as a client sends it.
  Equatorial NearTheStart() { return Sent(RaDecOf(kStartAlt + 0.05, kStartAz + 0.05)); }

  platform::PosixTcpListener listener{"127.0.0.1:0"};
  testing::ThreadedRig rig;
  std::unique_ptr<remote::PlanetariumMotion> motion;
  double hold_s = 0;
  bool give_way_in_pass = false;
};

TEST(PlanetariumThreaded, TheMountFollowsTheTrackedObjectWhileThePassIsHeldUpAndAStopEndsItAtTheNextPass) {
  PlanetariumThreadRig t;
  ASSERT_TRUE(t.Listen());
  Client client(t.listener.BoundPort());
  ASSERT_TRUE(client.connected());
  const Equatorial object = t.NearTheStart();
  ASSERT_TRUE(t.GotoAndTrack(client, object)) << t.motion->state() << ": " << t.motion->note();

  // One pass, held up for two seconds once it has handed the core the places to come.
  const auto [alt0, az0] = t.AltAzOf(object);
  t.hold_s = 2;
  t.motion->Work();
  const core::MotionSnapshot followed = t.rig.sys.motion.Read();
  const auto [alt1, az1] = t.AltAzOf(object);
  ASSERT_GT(std::fabs(az1 - az0), 15 * kStep) << "the object moves on by many steps meanwhile";
  EXPECT_TRUE(t.rig.sys.motion.moving()) << "the core's run goes on between passes";
  EXPECT_NEAR(followed.az, az1, 2.5 * kStep);
  EXPECT_NEAR(followed.alt, alt1, 2.5 * kStep);
  EXPECT_EQ(followed.alt_lost + followed.az_lost, 0);

  // A client's :Q#: the pass that hears it ends at once and halts the core's steps there
  // (before the run's screen would be drawn), the next one stops the run.
  client.Send(":Q#");
  t.motion->Work();
  EXPECT_TRUE(t.motion->ActionWaiting());
  for (int i = 0; i < 5000 && t.rig.thread.Running(); ++i) {
    timespec nap{0, 1'000'000};
    nanosleep(&nap, nullptr);
  }
  EXPECT_FALSE(t.rig.thread.Running()) << "the core's steps went on after the :Q# was read";
  EXPECT_TRUE(t.rig.sys.motion.moving()) << "the record is the core's until the run ends";
  t.motion->Work();
  EXPECT_EQ(t.motion->state(), "stopped");
  EXPECT_FALSE(t.motion->HasWork());
  t.ExpectRestingOnTheMotors();
}

TEST(PlanetariumThreaded, ASyncAndAnotherEndpointTakingTheMountMidPassEndTheCoresRunFirst) {
  PlanetariumThreadRig t;
  ASSERT_TRUE(t.Listen());
  Client client(t.listener.BoundPort());
  ASSERT_TRUE(client.connected());
  const Equatorial object = t.NearTheStart();
  ASSERT_TRUE(t.GotoAndTrack(client, object));
  t.motion->Work();
  ASSERT_TRUE(t.rig.sys.motion.moving());

  // A sync on a place a little off, taken at the next pass: the core's run ends for it
  // (the position saved is the mount's own record), and tracking goes on in a new run.
  const Equatorial synced = PlanetariumThreadRig::Sent(t.RaDecOf(kStartAlt + 0.2, kStartAz + 0.2));
  const long saves = t.rig.sys.position_file.saves;
  client.Send(":Sr" + remote::RaText(synced.ra, remote::Lx200Precision::kHigh) + "#:Sd" +
              remote::DecText(synced.dec, remote::Lx200Precision::kHigh) + "#:CM#");
  for (int i = 0; i < 20 && t.rig.sys.position_file.saves == saves; ++i) t.motion->Work();
  EXPECT_EQ(t.motion->note(), "Synced on the target");
  EXPECT_EQ(t.rig.sys.position_file.saves, saves + 1);
  EXPECT_EQ(t.motion->state(), "tracking");
  EXPECT_TRUE(t.rig.sys.motion.moving());

  // The rotator's client takes the mount while the planetarium's clients are served.
  t.give_way_in_pass = true;
  t.motion->Work();
  EXPECT_FALSE(t.give_way_in_pass);
  EXPECT_EQ(t.motion->state(), "stopped");
  EXPECT_FALSE(t.motion->HasWork());
  t.ExpectRestingOnTheMotors();
}

}  // namespace
}  // namespace altaz
