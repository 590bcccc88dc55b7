// The endpoint on the in-memory connection: what goes back on the wire for each command
// form, what the run is left to take, and who may connect.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "remote/rotator_endpoint.h"
#include "support/harness.h"

namespace altaz::remote {
namespace {

using testing::FakeClient;
using testing::Rig;

// The test setup: altitude low limit 10; the mount at altitude 30, azimuth 180.
struct EndpointRig {
  EndpointRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    std::string error;
    EXPECT_TRUE(endpoint.Open(error)) << error;
  }
  // Sends `text` from a new client and lets the endpoint answer it.
  FakeClient& Exchange(const std::string& text) {
    FakeClient& client = rig.fake.listener.Connect();
    client.Send(text);
    endpoint.Service(rig.fake.clock.MonotonicNanos());  // one look: accepts, reads nothing yet
    endpoint.Service(rig.fake.clock.MonotonicNanos());
    return client;
  }
  Rig rig;
  RotatorEndpoint endpoint{rig.sys};
};

TEST(RotatorEndpoint, EachCommandFormAnsweredOnTheWire) {
  const std::string dump =
      "1\n2\nmin_az=0.000000\nmax_az=360.000000\nmin_el=10.000000\nmax_el=90.000000\nsouth_zero=0\n"
      "rot_type=AzEl\ndone\n";
  struct Case {
    std::string sent;
    std::string answer;
    bool target;   // a position is left for the run
    bool stop;     // a stop is left for the run
    bool closed;   // the endpoint let the client go
  } cases[] = {
      {"P 120 30\n", "RPRT 0\n", true, false, false},
      {"\\set_pos 120 30\n", "RPRT 0\n", true, false, false},
      {"p\n", "180.000000\n30.000000\n", false, false, false},
      {"\\get_pos\r\n", "180.000000\n30.000000\n", false, false, false},
      {"S\n", "RPRT 0\n", false, true, false},
      {"\\stop\n", "RPRT 0\n", false, true, false},
      {"_\n", "altaz 2.00 Alt/Az telescope mount\n", false, false, false},
      {"\\get_info\n", "altaz 2.00 Alt/Az telescope mount\n", false, false, false},
      {"\\dump_state\n", dump, false, false, false},
      {"q\n", "", false, false, true},
      {"Q\n", "", false, false, true},
      {"P 120 9\n", "RPRT 0\n", true, false, false},  // held at the low limit
      {"P 120 -91\n", "RPRT -1\n", false, false, false},
      {"P 120 1e400\n", "RPRT -1\n", false, false, false},
      {"K\n", "RPRT -11\n", false, false, false},
      {"\\chk_vfo\n", "RPRT -4\n", false, false, false},
      {"\n\n", "", false, false, false},
      {std::string(257, 'p') + "\n", "RPRT -8\n", false, false, false},
      {"p\nS\n", "180.000000\n30.000000\nRPRT 0\n", false, true, false},
      {"p", "", false, false, false},  // no line end yet: no answer yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.substr(0, 20));
    EndpointRig e;
    FakeClient& client = e.Exchange(c.sent);
    EXPECT_EQ(client.received(), c.answer);
    EXPECT_EQ(e.endpoint.TakeTarget().has_value(), c.target);
    EXPECT_EQ(e.endpoint.TakeStop(), c.stop);
    EXPECT_EQ(client.closed_by_program(), c.closed);
    EXPECT_EQ(e.endpoint.connected(), !c.closed);
  }
}

// The extended replies byte for byte as rotctld's dummy rotator gave them, recorded
// into tests/fixtures/rotator by record.py there, with the rotator at this rig's
// position and limits. Only what names the rotator differs: its model and its info.
TEST(RotatorEndpoint, ExtendedRepliesAsRotctldGivesThem) {
  const std::string info = "Info: " + InfoAnswer().substr(0, InfoAnswer().size() - 1);
  for (const char* name : {"extended_plus.txt", "extended_semicolon.txt", "extended_bar.txt"}) {
    std::ifstream in(std::string(ALTAZ_FIXTURES) + "/rotator/" + name);
    ASSERT_TRUE(in) << name;
    int pairs = 0;
    for (std::string sent, reply; std::getline(in, sent);) {
      if (sent.rfind('#', 0) == 0) continue;
      ASSERT_TRUE(std::getline(in, reply)) << name;
      for (std::size_t at; (at = reply.find("\\n")) != std::string::npos;) reply.replace(at, 2, "\n");
      for (const auto& [theirs, ours] : {std::pair<std::string, std::string>{"Rotor Model: 1", "Rotor Model: 2"},
                                          {"Info: Dummy rotator", info}}) {
        if (auto at = reply.find(theirs); at != std::string::npos) reply.replace(at, theirs.size(), ours);
      }
      EndpointRig e;
      EXPECT_EQ(e.Exchange(sent + "\n").received(), reply) << name << ": " << sent;
      ++pairs;
    }
    EXPECT_EQ(pairs, 10) << name << ": every command form recorded";
  }
}

TEST(RotatorEndpoint, TheNewestPositionWinsAndAStopClearsIt) {
  EndpointRig e;
  FakeClient& client = e.Exchange("P 10 20\nP 350.5 -0\nP 20 95\n");
  EXPECT_EQ(client.received(), "RPRT 0\nRPRT 0\nRPRT -1\n");
  auto t = e.endpoint.TakeTarget();
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->az, 350.5) << "the newest taken position; the refused one counts for nothing";
  EXPECT_DOUBLE_EQ(t->el, 10) << "-0 is below the low limit of 10";
  EXPECT_TRUE(t->held_at_limit);
  EXPECT_FALSE(e.endpoint.TakeTarget()) << "taken once";

  client.Send("P 10 20\n\\set_pos -9,5 45\n");
  e.endpoint.Service(e.rig.fake.clock.MonotonicNanos());
  t = e.endpoint.TakeTarget();
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->az, 350.5);
  EXPECT_DOUBLE_EQ(t->el, 45);
  EXPECT_FALSE(t->held_at_limit);

  client.Send("P 100 45\nS\n");
  e.endpoint.Service(e.rig.fake.clock.MonotonicNanos());
  EXPECT_FALSE(e.endpoint.TakeTarget()) << "a stop after a position cancels it";
  EXPECT_TRUE(e.endpoint.TakeStop());
}

TEST(RotatorEndpoint, FourClientsServedInArrivalOrderAFifthRefusedAndAHangUpEndsNothing) {
  EndpointRig e;
  auto& listener = e.rig.fake.listener;
  const std::int64_t t0 = e.rig.fake.clock.MonotonicNanos();
  FakeClient* clients[4];
  for (auto*& c : clients) c = &listener.Connect(t0);
  FakeClient& fifth = listener.Connect(t0 + 1);
  fifth.Send("p\n", t0 + 2);
  // Arrival order decides, not the order the clients connected in: the last position to
  // arrive is the one left for the run.
  clients[3]->Send("P 30 40\n", t0 + 10);
  clients[0]->Send("p\n", t0 + 20);
  clients[1]->Send("P 10 20\n", t0 + 30);
  clients[2]->Send("\\get_pos\n", t0 + 40);
  clients[0]->HangUp(t0 + 50);
  clients[2]->Send("p\n", t0 + 60);
  // As the run does: serve, take what is waiting, serve again, up to the deadline.
  std::vector<double> taken;
  while (e.rig.fake.clock.MonotonicNanos() < t0 + 100) {
    e.endpoint.Service(t0 + 100);
    if (auto t = e.endpoint.TakeTarget()) taken.push_back(t->az);
  }
  EXPECT_EQ(taken, (std::vector<double>{30, 10})) << "positions taken as they arrived: the newest last";
  EXPECT_EQ(fifth.received(), "RPRT -14\n");
  EXPECT_TRUE(fifth.closed_by_program());
  EXPECT_FALSE(fifth.accepted());
  EXPECT_EQ(clients[3]->received(), "RPRT 0\n");
  EXPECT_EQ(clients[0]->received(), "180.000000\n30.000000\n");
  EXPECT_EQ(clients[1]->received(), "RPRT 0\n");
  EXPECT_EQ(clients[2]->received(), "180.000000\n30.000000\n180.000000\n30.000000\n")
      << "still served after another client hung up";
  EXPECT_EQ(e.endpoint.client_count(), 3);

  // With one gone there is room for a newcomer.
  FakeClient& sixth = listener.Connect(t0 + 200);
  sixth.Send("p\n", t0 + 201);
  e.endpoint.Service(t0 + 300);
  EXPECT_EQ(sixth.received(), "180.000000\n30.000000\n");
  EXPECT_EQ(e.endpoint.client_count(), 4);
  EXPECT_EQ(listener.options().max_connections, 4);
}

TEST(RotatorEndpoint, WaitsForTheNextLineOnlyUntilItsDeadline) {
  EndpointRig e;
  auto& clock = e.rig.fake.clock;
  FakeClient& client = e.Exchange("");
  const std::int64_t t0 = clock.MonotonicNanos();
  client.Send("p\n", t0 + 5'000'000);
  e.endpoint.Service(t0 + 2'000'000);
  EXPECT_EQ(clock.MonotonicNanos(), t0 + 2'000'000) << "nothing came: back at the deadline";
  EXPECT_EQ(client.received(), "");
  e.endpoint.Service(t0 + 10'000'000);
  EXPECT_EQ(client.received(), "180.000000\n30.000000\n") << "answered when it came";
  EXPECT_EQ(clock.MonotonicNanos(), t0 + 10'000'000) << "and kept listening until the deadline";
  client.Send("P 1 20\n", t0 + 15'000'000);
  e.endpoint.Service(t0 + 20'000'000);
  EXPECT_EQ(clock.MonotonicNanos(), t0 + 15'000'000) << "a position returns at once, for the run to take";
  EXPECT_TRUE(e.endpoint.TakeTarget());
}

}  // namespace
}  // namespace altaz::remote
