/*
 * Lets the observer find by eye which way of running a motor counts as positive. One dialogue
 * serves both axes, given the axis and its texts. Each pass shows the direction, steps the motor
 * until a key comes, then acts on that key, and the direction left at the end goes into the axis's
 * setup in memory.
 */
#include "calibration/axis_direction.h"

#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/terminal.h"

namespace altaz::calibration {

namespace {

// The second line is the same for both axes, so DefineDirection supplies it between first and
// third.
struct DirectionTexts {
  const char* title;
  const char* underline;
  const char* first;
  const char* third;
  const char* fourth;
  const char* last;
};

constexpr DirectionTexts kAltitudeTexts{
    "Define Altitude axis direction",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "In order to define the direction of movement of the Altitude motor,",
    "by pressing any key.  Press the Spacebar to make the Altitude",
    "INCREASE POSITIVE ie. MOVE UPWARDS and then press Enter to exit.",
    "This final direction will be taken as the Altitude axis UP direction.",
};

constexpr DirectionTexts kAzimuthTexts{
    "Define Azimuth axis direction",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "In order to define the direction of movement of the Azimuth motor,",
    "by pressing any key.  Press the Spacebar to make the Azimuth",
    "INCREASE POSITIVE ie. MOVE CLOCKWISE and then press Enter to exit.",
    "This final direction will be taken as the Azimuth axis CLOCKWISE direction.",
};

void DefineDirection(System& sys, Axis axis, const DirectionTexts& t) {
  auto& con = sys.console;
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  OpenFullScreen(sys);
  sys.mount.slew_mode = false;
  WriteTitle(sys, t.title, t.underline);
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {t.first, "the mount will start moving at the current track speed and direction", t.third,
                   t.fourth, "", t.last});
  // This key only starts the motor: its code is ignored, so even Enter does not leave here.
  core::ReadKeyIntoKey(sys);

  for (;;) {
    con.WriteInteger(motion.dir);
    con.WriteLn();
    drive::StepUntilKey(sys, axis);  // the motion core's steps until a key
    // StepUntilKey leaves the key waiting; unless it is read here, the next run would end at once.
    const core::KeyPress press = core::ReadKeyIntoKey(sys);
    if (press.code == platform::key::kEnter) break;
    if (press.code == ' ') motion.dir = -motion.dir;
  }
  // With dir at 1, one press of the SpaceBar and then Enter stores -1; Enter at once stores 1.
  setup.sign = motion.dir;
  sys.mount.motors_off = false;
}

}  // namespace

void DefineAltitudeDirection(System& sys) { DefineDirection(sys, Axis::Altitude, kAltitudeTexts); }
void DefineAzimuthDirection(System& sys) { DefineDirection(sys, Axis::Azimuth, kAzimuthTexts); }

}  // namespace altaz::calibration
