// Whole key presses: an extended key is one press of two codes.
#include <gtest/gtest.h>

#include "core/key_input.h"
#include "support/harness.h"

namespace altaz {
namespace {

TEST(KeyInput, AnExtendedKeyIsReadWholeAndKeyKeepsItsZero) {
  testing::Rig rig;
  auto& term = rig.fake.terminal;
  term.PressExtended(67);  // F9: its second code is the letter 'C'
  term.Type("q");
  rig.sys.key = 'x';

  core::KeyPress f9 = core::ReadKeyIntoKey(rig.sys);
  EXPECT_TRUE(f9.extended());
  EXPECT_EQ(f9.second, 67);
  EXPECT_EQ(rig.sys.key, 0) << "the second code must never stand in key as a plain 'C'";

  core::KeyPress q = core::ReadWholeKey(rig.sys.console);
  EXPECT_FALSE(q.extended());
  EXPECT_EQ(q.code, 'q');
  EXPECT_EQ(q.second, 0);
  EXPECT_EQ(rig.sys.key, 0) << "ReadWholeKey leaves key alone";
}

}  // namespace
}  // namespace altaz
