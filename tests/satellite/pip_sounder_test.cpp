// The pip sounder: a 50 ms pip at 1046 Hz at each new second, a 200 ms tone at 1975 Hz
// right after it at each new minute, nothing while it is off.
#include <gtest/gtest.h>

#include "satellite/pip_sounder.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

struct PipRig {
  void At(int minute, int second) {
    rig.sys.clock.minute = minute;
    rig.sys.clock.second = second;
  }
  // The tones sounded since the last call, as "hertz/ms" words.
  std::string Tones() {
    std::string s;
    for (; seen < rig.fake.tone.tones.size(); ++seen) {
      const auto& t = rig.fake.tone.tones[seen];
      if (!s.empty()) s += ' ';
      s.append(std::to_string(t.hertz)).append("/").append(std::to_string(t.milliseconds));
    }
    return s;
  }
  Rig rig;
  satellite::PipSounder pips;
  std::size_t seen = 0;
};

TEST(PipSounder, PipsEachNewSecondAndTonesEachNewMinute) {
  PipRig p;
  p.At(10, 58);
  satellite::SwitchPipSounder(p.rig.sys, p.pips);
  EXPECT_TRUE(p.pips.on);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "") << "switching on takes the present second: the first pip comes at the next";
  p.At(10, 59);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "1046/50");
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "") << "one pip per second";
  p.At(11, 0);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "1046/50 1975/200");
  EXPECT_EQ(p.pips.last_second, 0);
  EXPECT_EQ(p.pips.last_minute, 11);
}

TEST(PipSounder, SilentWhenOffAndTheMinuteOnlyWithANewSecond) {
  PipRig p;
  p.At(5, 30);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "") << "off";
  satellite::SwitchPipSounder(p.rig.sys, p.pips);
  p.At(6, 30);  // the minute moved but the second reads the same
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "");
  p.At(6, 31);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "1046/50 1975/200");
  satellite::SwitchPipSounder(p.rig.sys, p.pips);
  EXPECT_FALSE(p.pips.on);
  p.At(6, 32);
  satellite::SoundPips(p.rig.sys, p.pips);
  EXPECT_EQ(p.Tones(), "");
}

}  // namespace
}  // namespace altaz
