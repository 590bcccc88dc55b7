// Following a rotator client: the mount goes where a satellite program (or any client
// of the network rotator protocol) asks, until Q.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "astro/pointing_model.h"
#include "core/system.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "remote/rotator_endpoint.h"

namespace altaz::remote {

// Listens for clients (a few at once), answers their commands, and moves the mount to
// the newest position asked for: a far one with a slew, which a newer position re-targets
// and a stop ramps down, a near one with a tracking step from the run's reference. The
// status panels keep running; Q ends the run, leaving the windings on and POSITION.DAT up
// to date. A listener that cannot open is reported and the run returns.
void FollowRotatorClient(System& sys);

enum class RotatorActivity { kWaiting, kSlewing, kOnTarget, kTracking, kStopped };
// "waiting for a position", "slewing", "on target", "tracking", "stopped, holding".
const char* RotatorActivityText(RotatorActivity a);

// What the run that moves the mount for the rotator's clients gives its motion.
struct RotatorHooks {
  // Answers every endpoint's clients until the monotonic `until_ns`, inside a step's
  // delay; when empty, the rotator endpoint alone is served.
  std::function<void(std::int64_t until_ns)> serve;
  // True while another endpoint's command waits for the mount: a slew under way ends
  // (ramped) for it.
  std::function<bool()> yield;
  // The target (when given) and the activity changed: shown at once.
  std::function<void(const RotatorTarget* target)> show;
  // After a slew: the run's screen drawn afresh.
  std::function<void()> redraw;
};

// The rotator run's motion: a position far from the mount is reached with a slew (a
// newer position re-targets it, a stop ramps it down), a near one with a tracking step
// from the run's reference.
class RotatorMotion {
 public:
  RotatorMotion(System& sys, RotatorEndpoint& endpoint, RotatorHooks hooks);
  ~RotatorMotion();
  RotatorMotion(const RotatorMotion&) = delete;
  RotatorMotion& operator=(const RotatorMotion&) = delete;
  // One position from a client; false when Q stopped a slew to it. A near position is
  // handed to the tracking run on the motion core, which in a thread of its own goes on
  // making its steps after the call returns (a newer position re-targets it at once).
  bool MoveTo(const RotatorTarget& t);
  // A client's stop was taken: tracking steps under way end where the mount is.
  void Stopped();
  // Another endpoint takes the mount: tracking steps under way end, and count afresh
  // from where it is next time.
  void Unreference();
  // The mount is at rest and its record the main thread's (before POSITION.DAT is saved);
  // false while the core still makes tracking steps to the last position (asked again
  // later).
  bool Rest();
  // "tracking" lasts while positions followed by tracking steps keep coming; a few
  // seconds after the last one the mount is "on target".
  RotatorActivity activity() const;
  // How the last slew ended.
  drive::SlewEnd last_slew() const { return last_slew_; }

 private:
  // A client's position in the mount's angles, its azimuth the short way from where the
  // mount is counted, and whether tracking steps reach it (else a slew).
  struct Aim {
    astro::AltAz mount;
    double near_az = 0;
    bool near = false;
  };
  Aim AimAt(const RotatorTarget& t) const;
  void Show(const RotatorTarget* target);
  void ServeDuringStep();
  void EndTracking();

  System& sys_;
  MountState& m_;
  RotatorEndpoint& endpoint_;
  RotatorHooks hooks_;
  bool referenced_ = false;
  RotatorActivity activity_ = RotatorActivity::kWaiting;
  std::int64_t last_track_ns_ = 0;  // monotonic time of the last tracking move
  drive::SlewEnd last_slew_ = drive::SlewEnd::kArrived;
  std::unique_ptr<drive::TrackingRun> tracking_;  // from a near position until a slew, a stop or a rest
};

}  // namespace altaz::remote
