// Serving a planetarium program: the mount becomes a GoTo mount for clients of the LX200
// protocol (KStars through INDI, Stellarium, SkySafari), until Q.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/system.h"
#include "remote/lx200_endpoint.h"

namespace altaz::remote {

// Listens for up to four clients and does what they ask: a goto slews to the target and
// then tracks it as the sky turns, a sync makes the target the mount's position, manual
// motion moves an axis at the chosen rate, a stop ends every motion. The status panels
// keep running; Q ends the run, leaving the windings on and POSITION.DAT up to date. A
// listener that cannot open is reported and the run returns.
void ServePlanetarium(System& sys);

// What a run without the planetarium run's screen (the headless service) gives its motion.
struct PlanetariumHooks {
  // Answers every endpoint's clients until the monotonic `until_ns`, inside a step's
  // delay (a moment already past: one look).
  std::function<void(std::int64_t until_ns)> serve;
  // True while another endpoint's command waits for the mount: the move under way ends
  // (ramped) for it.
  std::function<bool()> yield;
  // One line of what a client asked and what came of it (a goto, a refusal and why).
  std::function<void(const std::string& event)> tell;
  // Another endpoint's move is under way: the clients are told the mount slews, and a
  // sync waits for the move to end.
  std::function<bool()> others_slewing;
};

class PlanetariumRun;

// The planetarium run's mount and motion without its screen and keys: the same gotos,
// syncs, manual motion, stops, tracking, limits and refusals.
class PlanetariumMotion {
 public:
  PlanetariumMotion(System& sys, PlanetariumHooks hooks);
  ~PlanetariumMotion();
  PlanetariumMotion(const PlanetariumMotion&) = delete;
  PlanetariumMotion& operator=(const PlanetariumMotion&) = delete;

  // The endpoint whose clients drive this motion (the platform's LX200 listener).
  Lx200Endpoint& endpoint();
  // Before the first command: the target where the mount points, the park position read.
  void Begin();
  // Something to do: a command waiting, manual motion, a goto or tracking.
  bool HasWork() const;
  // A command that changes what the mount does is waiting.
  bool ActionWaiting() const;
  // Counts the clients' commands that move, stop or sync the mount (a goto, a park, manual
  // motion, a stop, a sync) as they are taken: a change says a client has asked for the mount.
  long orders() const;
  // Does the next of it: a waiting sync or stop, manual motion until it rests, a goto's
  // slew or one tracking pass.
  void Work();
  // Another endpoint has taken the mount: a goto not begun, manual motion and tracking
  // are dropped.
  void GiveWay();
  // "idle", "slewing", "tracking", "moving", "stopped", "parking" or "parked".
  std::string state() const;
  // The last note of the run (a refusal, a sync, a set target).
  const std::string& note() const;

 private:
  PlanetariumHooks hooks_;
  std::unique_ptr<PlanetariumRun> run_;
};

}  // namespace altaz::remote
