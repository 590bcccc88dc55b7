// The machine as the program meets it: one reference per service.
#pragma once
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/motion_thread.h"
#include "platform/port.h"
#include "platform/sim_mechanics.h"
#include "platform/tcp_listener.h"
#include "platform/terminal.h"
#include "platform/tone.h"

namespace altaz::platform {

struct Platform {
  Terminal& terminal;
  Clock& clock;
  Tone& tone;
  PortBus& port;
  Files& files;
  // The rotator endpoint, opened only while its run lasts.
  TcpListener& rotator_listener = NoTcpListener();
  // The planetarium endpoint (LX200 protocol), opened only while its run lasts.
  TcpListener& lx200_listener = NoTcpListener();
  // Where the motion core runs its moves; in the caller's thread unless the program gives
  // it a thread of its own.
  MotionThread& motion = InlineMotionThread();
  // The simulated mount's crooked mechanics (--sim-mechanics), for showing where its optics
  // truly point; null on a real mount and on a simulated one built square.
  const MountMechanics* sim_mechanics = nullptr;
};

}  // namespace altaz::platform
