// The LX200 stream: the exact bytes each command gets back in both precisions, what the
// mount is asked to do, and how a stream with noise, several commands or over-long ones
// is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/lx200_protocol.h"

namespace altaz::remote {
namespace {

// A mount that notes what it is asked: at RA 5.5 h, Dec -12.5 deg; site Greenwich-ish.
class NotedMount : public Lx200Mount {
 public:
  void Position(double& ra, double& dec) override {
    ra = ra_;
    dec = dec_;
  }
  void SetTargetRa(double h) override { Note("ra " + std::to_string(h)); }
  void SetTargetDec(double d) override { Note("dec " + std::to_string(d)); }
  bool Goto() override {
    Note("goto");
    return goto_ok;
  }
  void Sync() override { Note("sync"); }
  void StopAll() override { Note("stop"); }
  void Move(Lx200Direction d) override { Note("move " + std::to_string(static_cast<int>(d))); }
  void EndMove(Lx200Direction d) override { Note("end " + std::to_string(static_cast<int>(d))); }
  void SetRate(Lx200Rate r) override { Note("rate " + std::to_string(static_cast<int>(r))); }
  void Guide(Lx200Direction d, int ms) override {
    Note("guide " + std::to_string(static_cast<int>(d)) + " " + std::to_string(ms));
  }
  void Park() override { Note("park"); }
  void Unpark() override { Note("unpark"); }
  void SetParkHere() override { Note("park here"); }
  bool Slewing() override { return slewing; }
  Lx200SiteTime SiteTime() override { return site; }
  void Ignored(std::string_view c) override { Note("ignored " + std::string(c)); }

  void Note(std::string s) { notes += (notes.empty() ? "" : ",") + s; }
  double ra_ = 5.5, dec_ = -12.5;
  bool goto_ok = true;
  bool slewing = false;
  Lx200SiteTime site{"Home #2", 51.5, -2.5, 1, 21, 5, 9, 24, 12, 2026};
  std::string notes;
};

std::string Feed(Lx200Stream& s, NotedMount& m, std::string_view bytes) {
  std::string reply;
  s.Feed(bytes, m, reply);
  return reply;
}

TEST(Lx200Protocol, EachCommandGetsExactlyItsBytes) {
  const std::string date_answer = "1Updating Planetary Data#" + std::string(30, ' ') + "#";
  struct Case {
    std::string sent;
    std::string reply;
    std::string notes;  // what the mount was asked
  } cases[] = {
      {"\x06", "A", ""},
      {":GR#", "05:30:00#", ""},
      {":GD#", "-12*30:00#", ""},
      {":U#:GR#:GD#", "05:30.0#-12*30#", ""},
      {":U#:U#:GR#", "05:30:00#", ""},
      {":Sr05:30:00#", "1", "ra 5.500000"},
      {":Sr 05:30:00#", "1", "ra 5.500000"},
      {":Sr05:15.3#", "1", "ra 5.255000"},
      {":Sr24:00:00#", "1", "ra 0.000000"},
      {":Sr24:00:01#", "0", ""},
      {":Sr05:60:00#", "0", ""},
      {":Sr05:30:60#", "0", ""},
      {":Srab:cd:ef#", "0", ""},
      {":Sr05:30#", "0", ""},
      {":Sr05:30:00x#", "0", ""},
      {":Sd-12*30:00#", "1", "dec -12.500000"},
      {":Sd -00*20:00#", "1", "dec -0.333333"},
      {":Sd+45\xDF" "30#", "1", "dec 45.500000"},
      {":Sd+45:30:36#", "1", "dec 45.510000"},
      {":Sd45*30#", "1", "dec 45.500000"},
      {":Sd+90*00:00#", "1", "dec 90.000000"},
      {":Sd-90*00:01#", "0", ""},
      {":Sd+91*00#", "0", ""},
      {":Sd+10*60:00#", "0", ""},
      {":Sd+10*00:60#", "0", ""},
      {":Sdnorth#", "0", ""},
      {":MS#", "0", "goto"},
      {":CM#", "0#", "sync"},
      {":Q#", "", "stop"},
      {":Mn#:Ms#:Me#:Mw#", "", "move 0,move 1,move 2,move 3"},
      {":Qn#:Qs#:Qe#:Qw#", "", "end 0,end 1,end 2,end 3"},
      {":RG#:RC#:RM#:RS#", "", "rate 0,rate 1,rate 2,rate 3"},
      {":Mgn1000#:Mgs0250#:Mge5#:Mgw00000#", "", "guide 0 1000,guide 1 250,guide 2 5,guide 3 0"},
      {":Mgn#:Mgx100#:Mgn10a0#:Mgn123456#", "", ""},  // no time, no direction, not a number
      {":hP#:hR#:hQ#", "", "park,unpark,park here"},
      {":D#", "#", ""},
      {":GVP#:GVN#", "altaz#2.00#", ""},
      // What the drivers ask as they connect: each unanswered query costs them a timeout.
      {":GVD#:GVT#:GVF#", "Jan 04 2027#00:00:00#altaz 2.00#", ""},
      {":GM#:GT#", "Home ?2#60.1#", ""},
      {":Gt#", "+51*30#", ""},
      {":Gg#", "+002*30#", ""},  // West positive: 2.5 deg West
      {":GG#", "-01.0#", ""},    // one hour ahead of UTC: add -1 h to get UTC
      {":GL#:GC#:Gc#", "21:05:09#12/24/26#24#", ""},
      {":St+48*51#", "1", "ignored :St+48*51#"},
      {":Sg002*30#:SG+5.0#:SL14:24:30#", "111", "ignored :Sg002*30#,ignored :SG+5.0#,ignored :SL14:24:30#"},
      {":SC12/24/26#", date_answer, "ignored :SC12/24/26#"},
      // No answer at all for what is not offered, however it looks.
      {":GN#:AA#:Sw4#::#:#", "", ""},
      {"\x01\x02\xff\x00#", "", ""},
      // Noise before the ':' is dropped; several commands in one segment; an
      // acknowledgement in the middle of a command is answered where it comes.
      {"#:GR#", "05:30:00#", ""},
      {"\r\n:GR#:GD#\x06", "05:30:00#-12*30:00#A", ""},
      {":G\x06R#", "A05:30:00#", ""},
      {":Sr05:30:00#:Sd-12*30:00#:MS#", "110", "ra 5.500000,dec -12.500000,goto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    Lx200Stream s;
    NotedMount m;
    EXPECT_EQ(Feed(s, m, c.sent), c.reply);
    EXPECT_EQ(m.notes, c.notes);
  }
}

TEST(Lx200Protocol, AnswersFollowTheMount) {
  Lx200Stream s;
  NotedMount m;
  m.goto_ok = false;
  EXPECT_EQ(Feed(s, m, ":MS#"), "1") << "at or below the limit: one byte, nothing after it";
  m.slewing = true;
  EXPECT_EQ(Feed(s, m, ":D#"), "\x7f#");
  m.site = {"", -33.85, 151.2, 10, 0, 0, 0, 1, 2, 2030};
  EXPECT_EQ(Feed(s, m, ":Gt#:Gg#:GG#:GC#"), "-33*51#-151*12#-10.0#02/01/30#");
  m.site.zone = -5;
  m.site.longitude = 0;
  EXPECT_EQ(Feed(s, m, ":GG#:Gg#"), "+05.0#+000*00#");
}

TEST(Lx200Protocol, PositionTextsRoundToTheirLastDigitAndWrap) {
  struct Case {
    double ra, dec;
    const char* high;
    const char* low;
  } cases[] = {
      {5.999999, 9.9999999, "06:00:00#+10*00:00#", "06:00.0#+10*00#"},
      {23.9999999, -0.0000001, "00:00:00#+00*00:00#", "00:00.0#+00*00#"},  // no "-00" for a rounded zero
      {24.0, -90, "00:00:00#-90*00:00#", "00:00.0#-90*00#"},
      {-1.0, 89.99, "23:00:00#+89*59:24#", "23:00.0#+89*59#"},
      {12.5 + 0.07 / 60, -45.5 - 0.4 / 60, "12:30:04#-45*30:24#", "12:30.1#-45*30#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.high);
    Lx200Stream s;
    NotedMount m;
    m.ra_ = c.ra;
    m.dec_ = c.dec;
    EXPECT_EQ(Feed(s, m, ":GR#:GD#"), c.high);
    EXPECT_EQ(Feed(s, m, ":U#:GR#:GD#"), c.low);
  }
}

TEST(Lx200Protocol, PrecisionBelongsToEachStream) {
  NotedMount m;
  Lx200Stream a, b;
  Feed(a, m, ":U#");
  EXPECT_EQ(a.precision(), Lx200Precision::kLow);
  EXPECT_EQ(Feed(a, m, ":GR#"), "05:30.0#");
  EXPECT_EQ(Feed(b, m, ":GR#"), "05:30:00#");
}

TEST(Lx200Protocol, CommandsSplitAcrossSegmentsAndOverLongOnesDropped) {
  Lx200Stream s;
  NotedMount m;
  EXPECT_EQ(Feed(s, m, ":Sr05:3"), "");
  EXPECT_EQ(Feed(s, m, "0:00"), "");
  EXPECT_EQ(Feed(s, m, "#:G"), "1");
  EXPECT_EQ(Feed(s, m, "R#"), "05:30:00#");
  EXPECT_EQ(m.notes, "ra 5.500000");
  m.notes.clear();

  // 64 bytes of body are still a command (here an unknown one); 65 are dropped up to
  // the '#', and the command after it is taken as usual.
  EXPECT_EQ(Feed(s, m, ":Sr" + std::string(62, ' ') + "#"), "0");
  EXPECT_EQ(Feed(s, m, ":Sr05:30:00" + std::string(60, 'x')), "");
  EXPECT_EQ(Feed(s, m, std::string(1000, ':') + "#:GD#"), "-12*30:00#");
  EXPECT_EQ(m.notes, "") << "nothing of the over-long command reached the mount";
  EXPECT_EQ(s.last_command(), ":GD#");
}

// The run screen shows the last command that did something, and the polls since it.
TEST(Lx200Protocol, QueriesAreCountedApartFromTheCommandsThatAct) {
  Lx200Stream s;
  NotedMount m;
  Feed(s, m, ":GVP#:GR#:GD#");
  EXPECT_EQ(s.last_action(), "");
  EXPECT_EQ(s.queries_since_action(), 3);
  Feed(s, m, ":Sr05:30:00#:MS#:GR#:GD#:D#");
  EXPECT_EQ(s.last_action(), ":MS#");
  EXPECT_EQ(s.actions(), 2);
  EXPECT_EQ(s.queries_since_action(), 3);
  EXPECT_EQ(s.last_command(), ":D#");
  Feed(s, m, ":Q#");
  EXPECT_EQ(s.last_action(), ":Q#");
  EXPECT_EQ(s.queries_since_action(), 0);
}

}  // namespace
}  // namespace altaz::remote
