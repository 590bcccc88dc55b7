// The program's shared records. Angles are degrees, times of day hours, delays counts of
// the 100-microsecond delay unit; "int" fields hold 16-bit values, step counts 32-bit.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace altaz {

// Where the mount is and what the drive is doing.
struct MountState {
  double alt = 0;                 // deg, not kept within any range
  double az = 0;                  // deg clockwise from North; may leave 0..360
  double target_alt = 0;          // deg, the next slew's or tracking step's altitude
  double target_az = 0;           // deg; the route rule may take 360 off it
  int alt_dir = 1;                // +1/-1 added to alt_phase by the next altitude step
  int az_dir = 1;                 // +1/-1 added to az_phase by the next azimuth step
  int alt_phase = 1;              // altitude winding phase 1..8
  int az_phase = 1;               // azimuth winding phase 1..8
  std::int32_t alt_steps_to_go = 0;
  std::int32_t az_steps_to_go = 0;
  double alt_ref = 0;             // deg, altitude at the start of a tracking run
  double az_ref = 0;              // deg, azimuth at the start of a tracking run
  std::int32_t alt_steps_done = 0;
  std::int32_t az_steps_done = 0;
  int alt_run_delay = 0;          // units: the altitude run speed of a ramped run
  int az_run_delay = 0;           // units
  int alt_ramp_increment = 1;     // units added or removed per ramp step, at least 1
  int az_ramp_increment = 1;
  bool motors_off = true;         // the port holds the idle byte
  bool slew_mode = false;         // steps wait the slew delays (else the track delays)
};

// The drive and mount as SETUP.DAT describes them, with the port tables built from it.
struct DriveSetup {
  int invert_outputs = 0;         // 1: the driver electronics invert the port outputs
  int cable_snag = 0;             // 1: slews never take the short way across 0/360
  bool swap_motors = false;       // altitude motor on bits 0-3 instead of 4-7
  double alt_low_limit = 0;       // deg, lowest altitude the mount may be sent to
  double alt_step_angle = 0.01;   // deg per half-step
  double az_step_angle = 0.01;    // deg per half-step
  int alt_slew_delay = 0;         // units waited after each altitude step at slew speed
  int az_slew_delay = 0;
  int alt_track_delay = 0;        // units per step at which the motor starts unramped
  int az_track_delay = 0;
  int alt_up_sign = 1;            // +1/-1: the phase direction that raises the altitude
  int az_cw_sign = 1;             // +1/-1: the phase direction that increases the azimuth
  int alt_ramp_steps = 1;         // steps
  int az_ramp_steps = 1;
  int alt_ramp_factor = 1;        // start/stop delay as a multiple of the run delay
  int az_ramp_factor = 1;
  double alt_rate = 0;            // deg/s at the track delay
  double az_rate = 0;             // deg/s at the track delay
  double fudge_factor = 1;        // 0.1..1, scales the rates to what tracking achieves
  int steps_per_key = 1;          // arrow-key steps per keystroke while tracking satellites
  std::array<std::uint8_t, 9> alt_pattern{};  // port bits per altitude phase, index 1..8
  std::array<std::uint8_t, 9> az_pattern{};   // port bits per azimuth phase, index 1..8
  std::array<int, 4> lpt_addresses{0, 0x378, 0x278, 0x3BC};  // LPT1..LPT3, index 1..3
  int port_address = 0;           // base address of the drive's port; 0 when none was found
};

// The observing site in use.
struct ObservingSite {
  std::string town;               // at most 20 characters
  int zone = 0;                   // hours the PC clock is ahead of Greenwich, East positive
  double longitude = 0;           // deg, East positive
  double latitude = 0;            // deg, North positive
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

struct CatalogueEntry {
  double epoch = 0;
  int ra_h = 0, ra_m = 0, ra_s = 0;
  std::string dec_sign;           // up to 2 characters
  int dec_d = 0, dec_m = 0, dec_s = 0;
  std::string name;               // up to 30 characters
};

constexpr int kCatalogueSize = 100;

struct ObjectCatalogue {
  std::array<CatalogueEntry, kCatalogueSize + 1> entries{};  // index 1..100
  int count = 0;
};

struct SavedPlace {
  std::string town;
  int zone = 0;
  double longitude = 0;
  double latitude = 0;
};

constexpr int kPlaceTableSize = 50;

// One prediction of a slew-and-wait file: where a satellite is expected and when.
struct SawEntry {
  double time = 0;                // hours; a list through midnight goes on past 24
  double alt = 0;                 // deg
  double az = 0;                  // deg, as the file gives it
  std::string description;        // up to 40 characters, normally starting with a blank
};

constexpr int kSawTableSize = 100;

struct SawTable {
  std::array<SawEntry, kSawTableSize + 1> entries{};  // index 1..100
};

// One prediction of a satellite pass.
struct PredictionEntry {
  double time = 0;                // hours on the table's continuous scale: the time of day
                                  // from the file, plus 24 for each midnight since the first
  double alt = 0;                 // deg
  double az = 0;                  // deg, continuous across North: may leave 0..360
  std::string info;               // up to 20 characters of extra columns from the file
};

constexpr int kPredictionTableSize = 100;

// What one load carries from entry to entry: the azimuth continuity across North.
struct PredictionContinuity {
  double last_az_read = 0;        // deg, the previous entry's azimuth as the file gave it
  double az_turns = 0;            // deg, the multiple of 360 added to the azimuths read
};

}  // namespace altaz
