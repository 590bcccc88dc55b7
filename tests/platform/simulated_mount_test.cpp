// The simulated mount keeps no trace of its writes unless a test asks for one.
#include <gtest/gtest.h>

#include "platform/simulated_mount.h"
#include "support/fake_platform.h"

namespace altaz {
namespace {

constexpr std::uint8_t kPlainPhases[8] = {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};

// The idle byte, then n half-steps of the motor on bits 4-7.
void StepHighMotor(platform::SimulatedMount& mount, int n) {
  mount.WriteData(platform::kLpt1Address, 0x00);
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
  EXPECT_EQ(for_a_test.writes().size(), 11u);
}

}  // namespace
}  // namespace altaz
