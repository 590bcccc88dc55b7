// The program's shared records. Angles are degrees, times of day hours, delays counts of
// the 100-microsecond delay unit; "int" fields hold 16-bit values, step counts 32-bit.
// Each axis has one setup record and one motion record, held twice (alt, az).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace altaz {

// The two axes of the mount, for the operations written once for both.
enum class Axis { Altitude, Azimuth };

// A value of an axis's setup that a slew cannot work with: a step angle of 0 or less, a
// ramp length or ramp factor below 1.
struct DriveSetupProblem {
  enum class Value { kStepAngle, kRampLength, kRampFactor };
  Axis axis;
  Value value;
};

// Where one axis is and what its motor is doing. For the altitude axis "positive" is up,
// for the azimuth axis clockwise (increasing azimuth).
struct AxisMotion {
  double position = 0;            // deg; altitude not kept within any range, azimuth
                                  // clockwise from North and may leave 0..360
  double target = 0;              // deg, the next slew's or tracking step's position; the
                                  // route rule may take 360 off an azimuth target
  int dir = 1;                    // +1/-1 added to phase by the next step
  int phase = 1;                  // winding phase 1..8
  std::int32_t steps_to_go = 0;
  double ref = 0;                 // deg, the position at the start of a tracking run
  std::int32_t steps_done = 0;    // signed steps of a tracking run from ref
  int run_delay = 0;              // units: the run speed of a ramped move
  int ramp_increment = 1;         // units added or removed per ramp step, at least 1
};

// Where the mount is and what the drive is doing.
struct MountState {
  AxisMotion alt;
  AxisMotion az;
  bool motors_off = true;         // the port holds the idle byte
  bool slew_mode = false;         // steps wait the slew delays (else the track delays)
  // Monotonic time of the last data-register write; the step delay counts from it.
  std::int64_t last_write_ns = 0;
  // When the delay of the step just written ends (monotonic), for work done inside it;
  // set only for a step that has such work.
  std::int64_t step_delay_end_ns = 0;

  AxisMotion& at(Axis axis) { return axis == Axis::Altitude ? alt : az; }
  const AxisMotion& at(Axis axis) const { return axis == Axis::Altitude ? alt : az; }
};

// One axis's motor and gearing as SETUP.DAT describes them, with its port table.
struct AxisSetup {
  double step_angle = 0.01;       // deg per half-step
  int slew_delay = 0;             // units waited after each step at slew speed
  int track_delay = 0;            // units per step at which the motor starts unramped
  int sign = 1;                   // +1/-1: the phase direction that moves the axis the
                                  // positive way (altitude up, azimuth clockwise)
  int ramp_steps = 1;             // steps
  int ramp_factor = 1;            // start/stop delay as a multiple of the run delay
  double rate = 0;                // deg/s at the track delay
  std::array<std::uint8_t, 9> pattern{};  // port bits per phase, index 1..8
};

// The drive and mount as SETUP.DAT describes them, with the port tables built from it.
struct DriveSetup {
  int invert_outputs = 0;         // 1: the driver electronics invert the port outputs
  int cable_snag = 0;             // 1: slews never take the short way across 0/360
  bool swap_motors = false;       // altitude motor on bits 0-3 instead of 4-7
  double alt_low_limit = 0;       // deg, lowest altitude the mount may be sent to
  AxisSetup alt;
  AxisSetup az;
  double fudge_factor = 1;        // 0.1..1, scales the rates to what tracking achieves
  int steps_per_key = 1;          // arrow-key steps per keystroke while tracking satellites
  std::array<int, 4> lpt_addresses{0, 0x378, 0x278, 0x3BC};  // LPT1..LPT3, index 1..3
  int port_address = 0;           // base address of the drive's port; 0 when none was found

  AxisSetup& at(Axis axis) { return axis == Axis::Altitude ? alt : az; }
  const AxisSetup& at(Axis axis) const { return axis == Axis::Altitude ? alt : az; }
};

// The observing site in use.
struct ObservingSite {
  std::string town;               // at most 20 characters
  int zone = 0;                   // hours the PC clock is ahead of Greenwich, East positive
  double longitude = 0;           // deg, East positive
  double latitude = 0;            // deg, North positive
};

// Whether the mount points at the refracted altitudes of the sky's targets, and the air
// that sets how much the refraction is.
struct RefractionSetting {
  bool on = false;                // off: targets are pointed at their geometric altitude
  double pressure_hpa = 1010;     // hPa, at the site
  double temperature_c = 10;      // deg C, of the air at the site
};

// The clock pass: the PC clock's fields and the times derived from them.
struct SkyClock {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int day = 1, month = 1, year = 1980;
  int day_of_year = 1;            // 1 January = 1
  double local_time = 0;          // hours of the PC clock
  double ut = 0;                  // hours 0..24
  double t_centuries = 0;         // Julian centuries from JD 2415020 to 0 January of year
  double gst_year_constant = 0;   // hours
  double gst = 0;                 // hours 0..24
  double lst = 0;                 // hours 0..24
  // Seconds the clock is read ahead of now: 0 but while a tracking run works out the
  // targets it hands ahead (drive::TrackingRun).
  double lead_s = 0;
};

// The coordinate converters' working record.
struct SkyPosition {
  double ra = 0;                  // deg
  double dec = 0;                 // deg
  double hour_angle = 0;          // hours -12..+12, positive West
  double hour_angle_deg = 0;      // deg -180..+180
  double azimuth = 0;             // deg from North through East
  double altitude = 0;            // deg
};

// The object about to be pointed at or tracked.
struct ObjectPosition {
  std::string name;               // at most 30 characters
  int ra_h = 0, ra_m = 0;
  double ra_s = 0;
  std::string dec_sign;           // exactly " -" or "- " means South
  int dec_d = 0, dec_m = 0;       // the sign of dec_d is ignored
  double dec_s = 0;
  double epoch = 2000.0;          // decimal year of the position
  double epoch_now = 2000.0;      // the current date as a decimal year
};

// One alignment star: where it truly stood when the mount was synced on it, and the
// mount's own (counted) angles then.
struct AlignmentPoint {
  int day = 1, month = 1, year = 1980;  // the program's clock at the sync
  int hour = 0, minute = 0, second = 0;
  double true_alt = 0;            // deg, the object's place of date at that moment
  double true_az = 0;             // deg 0..360
  double mount_alt = 0;           // deg, the counted position
  double mount_az = 0;            // deg, the counted position (any turn)
};

// The pointing model's terms, all degrees; all 0 is the identity. They say how the mount's
// own angles turn into where the optics point (astro/pointing_model.h has the formulas).
struct ModelTerms {
  double alt_index = 0;           // added to the counted altitude
  double az_index = 0;            // added to the counted azimuth
  double tilt_north = 0;          // the azimuth axis's lean towards North ...
  double tilt_east = 0;           // ... and towards East (zenith distance times the cosine
                                  // and sine of the azimuth it leans towards)
  double cone = 0;                // the tube's angle off square to the altitude axis
  double axis_skew = 0;           // the altitude axis's angle off square to the azimuth axis
};

// The alignment points in the order they were taken, and the terms fitted to them.
struct PointingModel {
  std::vector<AlignmentPoint> points;
  ModelTerms terms;
};

}  // namespace altaz
