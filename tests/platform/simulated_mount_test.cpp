// The simulated mount keeps no trace of its writes unless a test asks for one.
#include <gtest/gtest.h>

#include "platform/simulated_mount.h"
#include "support/fake_platform.h"

namespace altaz {
namespace {

// Drives the simulated mount as a program would, by bytes written to the data port at
// kLpt1Address, and compares where the rotor ends with what the port commanded. StepHighMotor
// writes phases with no time passing and no limits set; LimitedMotor adds a pull-in and a pull-out
// rate and moves the fake clock before each step, so the interval sets the speed. Losses are read
// from lost_steps, the rotor's offset from position less CommandedPosition. The last test covers
// the option text that gives a rate for each axis.
constexpr std::uint8_t kPlainPhases[8] = {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};

// The idle byte, then n half-steps of the motor on bits 4-7.
void StepHighMotor(platform::SimulatedMount& mount, int n) {
  mount.WriteData(platform::kLpt1Address, 0x00);
  // The first phase after the idle byte energises the motor without moving it, so n phases make n
  // - 1 half-steps.
  for (int i = 0; i < n; ++i) mount.WriteData(platform::kLpt1Address, static_cast<std::uint8_t>(kPlainPhases[i % 8] << 4));
}

TEST(SimulatedMount, KeepsNoWritesUnlessAsked) {
  testing::FakeClock clock;
  platform::SimulatedMount as_the_program_makes_it(clock);
  StepHighMotor(as_the_program_makes_it, 100'000);
  EXPECT_TRUE(as_the_program_makes_it.writes().empty());
  EXPECT_EQ(as_the_program_makes_it.high().position, 100'000 - 1) << "the motor still counts every step";

  platform::SimulatedMount for_a_test(clock);
  for_a_test.set_keep_writes(true);
  StepHighMotor(for_a_test, 10);
  // The idle byte and ten phases.
  EXPECT_EQ(for_a_test.writes().size(), 11u);
}

// The motor on bits 4-7 under limits, driven by hand on the fake clock: energised in
// phase 1, then steps after the given intervals (microseconds; negative for a step down).
struct LimitedMotor {
  // Limits go to the motor on bits 4-7 alone; the other gets the default, none. The first Write
  // energises phase 1, so every later one is a step.
  explicit LimitedMotor(platform::MotorLimits limits) {
    mount.set_limits(limits, {});
    mount.WriteData(platform::kLpt1Address, 0x00);
    Write();
  }
  void Write() { mount.WriteData(platform::kLpt1Address, static_cast<std::uint8_t>(kPlainPhases[phase - 1] << 4)); }
  void Steps(const std::vector<int>& intervals_us) {
    for (int us : intervals_us) {
      clock.Advance(std::int64_t{us < 0 ? -us : us} * 1000);
      // Phases run from 1 to 8 and wrap both ways: up from 8 to 1, down from 1 to 8.
      phase = us < 0 ? (phase == 1 ? 8 : phase - 1) : (phase == 8 ? 1 : phase + 1);
      Write();
    }
  }
  // A run of n steps at the same interval.
  static std::vector<int> Run(int n, int us) { return std::vector<int>(static_cast<std::size_t>(n), us); }
  // From 4 ms down to `to_us` by 250 us a step: each jump in rate stays small.
  static std::vector<int> RampDown(int to_us) {
    // RampDown(1000) gives 13 steps: 4000, 3750 and so on to 1250, then 1000. The first goes from
    // rest to 250/s, the last from 800/s to 1000/s, both changes below the pull-in rate of 400
    // used here.
    std::vector<int> v;
    for (int us = 4000; us > to_us; us -= 250) v.push_back(us);
    v.push_back(to_us);
    return v;
  }
  // Declared before mount, which is built on it and must see it advance.
  testing::FakeClock clock;
  platform::SimulatedMount mount{clock};
  int phase = 1;
};

// Takes a by value, so that a shared sequence such as up_to_1000 can begin several cases
// unchanged.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SimulatedMount, AMotorUnderLimitsLosesTheStepsItCannotFollow) {
  const platform::MotorLimits limits{400, 1100};  // half-steps per second
  const auto up_to_1000 = LimitedMotor::RampDown(1000);
  // Slows from 800/s to 333/s, below the pull-in rate, from where the rotor can stop without
  // running on.
  const auto back_to_rest = std::vector<int>{1250, 1500, 1750, 2000, 2500, 3000};
  struct Case {
    const char* what;
    platform::MotorLimits limits;
    std::vector<int> intervals_us;
    long lost;
    long position_off;  // rotor position less the commanded count
  } cases[] = {
      {"no limits: 100 steps at 100 us are all followed", {}, LimitedMotor::Run(100, 100), 0, 0},
      {"a start at the pull-in rate and a stop from it", limits, LimitedMotor::Run(50, 2500), 0, 0},
      {"a start from rest faster than pull-in: stalled after the first step", limits, LimitedMotor::Run(3, 1000), 2,
       -2},
      {"ramped up to 1000/s and down again", limits, up_to_1000 + LimitedMotor::Run(200, 1000) + back_to_rest, 0, 0},
      {"ramped up to 1000/s and stopped at once: the rotor runs on", limits, up_to_1000 + LimitedMotor::Run(20, 1000),
       1, 1},
      {"ramped past pull-out: from there it falls behind", limits,
       LimitedMotor::RampDown(1000) + LimitedMotor::Run(5, 900), 5, -5},
      {"a reversal at 1000/s: the rotor follows neither step back", limits,
       up_to_1000 + std::vector<int>{-1000, -1000}, 2, 2},
      {"a reversal at the pull-in rate", limits, LimitedMotor::Run(10, 2500) + LimitedMotor::Run(10, -2500), 0, 0},
  };
  for (const auto& c : cases) {
    LimitedMotor m(c.limits);
    m.Steps(c.intervals_us);
    // No write marks the end of the steps, so a sudden stop shows only as time without one; the
    // case that runs on by 1 depends on this wait.
    m.clock.Advance(1'000'000'000);  // then it stands a second
    const auto& motor = m.mount.high();
    EXPECT_EQ(motor.lost_steps, c.lost) << c.what;
    EXPECT_EQ(motor.position - platform::CommandedPosition(motor), c.position_off) << c.what;
    // The other motor was never stepped, so no loss may be booked to it.
    EXPECT_EQ(m.mount.low().lost_steps, 0) << c.what;
  }
}

TEST(SimulatedMount, WindingsOffWhileTurningFastLetTheRotorRunOn) {
  LimitedMotor fast({400, 1100});
  fast.Steps(LimitedMotor::RampDown(1000));
  // The clock has not moved since the last step, so the windings go off while the rotor is still
  // doing 1000/s.
  fast.mount.WriteData(platform::kLpt1Address, 0x00);
  EXPECT_EQ(fast.mount.high().lost_steps, 1);
  EXPECT_EQ(fast.mount.high().position, platform::CommandedPosition(fast.mount.high()) + 1);

  EXPECT_EQ(fast.mount.Problems(),
            std::vector<std::string>{"the simulated motors lost steps: 1 on the altitude motor (bits 4-7; its rotor "
                                     "+1 half-steps from the port's count), 0 on the azimuth motor (bits 0-3; +0)"});

  LimitedMotor slow({400, 1100});
  // 3000 us a step is 333/s, below the pull-in rate of 400, so the rotor stops where the port's
  // count says.
  slow.Steps(LimitedMotor::Run(20, 3000));
  slow.mount.WriteData(platform::kLpt1Address, 0x00);
  EXPECT_EQ(slow.mount.high().lost_steps, 0);
  EXPECT_TRUE(slow.mount.Problems().empty());
}

TEST(SimulatedMount, RatesOfTheMotorOptions) {
  struct Case {
    const char* text;
    bool ok;
    double alt, az;
  } cases[] = {
      {"400", true, 400, 400},         {"alt=400,az=300", true, 400, 300}, {"az=300", true, 0, 300},
      {"alt=2.5e2", true, 250, 0},     {"0", false, 0, 0},                 {"-5", false, 0, 0},
      {"fast", false, 0, 0},           {"400x", false, 0, 0},              {"", false, 0, 0},
      {"alt=0,az=300", false, 0, 0},   {"alt=400,alt=300", false, 0, 0},   {"ra=400", false, 0, 0},
      {"alt=400,", false, 0, 0},       {"inf", false, 0, 0},               {"nan", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    auto rates = platform::ParseAxisRates(c.text, error);
    // Fatal, because rates is dereferenced below. An axis left out comes back as 0, though a 0
    // written out is refused.
    ASSERT_EQ(rates.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rates->alt, c.alt) << c.text;
      EXPECT_EQ(rates->az, c.az) << c.text;
    } else {
      // rfind from position 0 can match only at the start, so the message has to open with the
      // quote, even for empty text.
      EXPECT_EQ(error.rfind('\'', 0), 0u) << c.text << ": the message quotes what was wrong: " << error;
    }
  }
}

}  // namespace
}  // namespace altaz
