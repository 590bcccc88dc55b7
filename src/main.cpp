// altaz: drives a two-axis Alt/Az telescope mount whose stepper motors are switched from
// the data lines of a PC printer port.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/number_text.h"
#include "core/run_time_error.h"
#include "core/setup_files.h"
#include "core/system.h"
#include "core/version.h"
#include "platform/alsa_tone.h"
#include "platform/gpio_port.h"
#include "platform/headless_terminal.h"
#include "platform/libgpiod_chip.h"
#include "platform/ncurses_terminal.h"
#include "platform/observing_folder.h"
#include "platform/posix_tcp_listener.h"
#include "platform/service_log.h"
#include "platform/ppdev_port.h"
#include "platform/sim_mechanics.h"
#include "platform/simulated_mount.h"
#include "platform/system_clock.h"
#include "screen/screen.h"
#include "screen/slew_screen.h"
#include "shell/main_menu.h"
#include "shell/service.h"

namespace {

// Turns the command line into one run of the program and its exit status. main reads the options,
// refuses combinations that do not fit, and builds a clock and one port: simulated, GPIO lines or
// the printer ports. With --serve it hands these to Serve, which runs without a terminal and
// reports through a log; otherwise it opens the terminal and runs the menus. Both ways gather the
// parts into a Platform, build a System and a Session on it, and turn exceptions into messages, an
// emergency stop and a status. --help, --version and --init finish while the options are still
// being read.
constexpr const char* kVersion = altaz::core::kProgramVersion;

void PrintHelp() {
  // printf matches the two %s by position: the rotator default comes first and the LX200 default
  // second, so moving one of these paragraphs means moving its argument too.
  std::printf(
      "Usage: altaz [--simulate [--port-log FILE] [--sim-pull-in RATES] [--sim-pull-out RATES]\n"
      "                        [--sim-mechanics TERMS] | --gpio CHIP:L0,...,L7]\n"
      "             [--rotator-listen ADDR:PORT] [--lx200-listen ADDR:PORT]\n"
      "             [--serve[=lx200|rotator]]\n"
      "       altaz --init\n"
      "\n"
      "Drives an Alt/Az telescope mount through the printer port (LPT1..LPT3 are\n"
      "/dev/parport0..2). Its data files (SETUP.DAT, POSITION.DAT, PLACES.DAT and the\n"
      "*.OBJ catalogues) are read from the current directory.\n"
      "\n"
      "  --simulate        put a simulated mount on LPT1 instead of the real ports\n"
      "  --port-log FILE   with --simulate: log every data byte written to FILE\n"
      "  --sim-pull-in RATES\n"
      "                    with --simulate: the fastest rate, in half-steps per second,\n"
      "                    at which a simulated motor starts, stops or reverses at once;\n"
      "                    a step it cannot follow is lost, as on a loaded motor\n"
      "  --sim-pull-out RATES\n"
      "                    with --simulate: the fastest rate a simulated motor runs at all.\n"
      "                    RATES is one number for both motors or alt=N,az=N (either\n"
      "                    alone); alt is the motor on bits 4-7 of the port byte, az the\n"
      "                    one on bits 0-3; without the option a motor follows any rate\n"
      "  --sim-mechanics TERMS\n"
      "                    with --simulate: a mount built crooked, all in degrees:\n"
      "                    tilt=T,tilt_toward=AZ (the azimuth axis leans by T towards\n"
      "                    azimuth AZ), cone=C (the tube off square), alt_index=E,\n"
      "                    az_index=A (the zero points); any of them, 0 by default.\n"
      "                    The panel's last row shows where its optics truly point\n"
      "  --gpio CHIP:L0,L1,L2,L3,L4,L5,L6,L7\n"
      "                    put eight GPIO lines on LPT1 instead of the printer ports:\n"
      "                    the chip by name, path or label (gpiodetect lists them),\n"
      "                    line Ln carrying data bit Dn. As on the printer port, the\n"
      "                    altitude motor is on D4..D7 and the azimuth motor on D0..D3\n"
      "                    (the other way round with the setup's swap option); a\n"
      "                    ULN2003 board's inputs IN1..IN4 take D7,D5,D6,D4 (altitude)\n"
      "                    and D3,D1,D2,D0 (azimuth). All lines go low at quit with\n"
      "                    plain outputs (the motors-off byte)\n"
      "  --rotator-listen ADDR:PORT\n"
      "                    where the rotator endpoint (Pointing & Tracking menu, D;\n"
      "                    Network & Orbits menu, 2) listens for a rotctld-protocol\n"
      "                    client; default %s\n"
      "  --lx200-listen ADDR:PORT\n"
      "                    where the planetarium endpoint (Network & Orbits menu, 1)\n"
      "                    listens for LX200-protocol clients; default %s\n"
      "  --serve           run without a terminal, as a service: start up as usual, then\n"
      "                    serve the planetarium (LX200) and rotator endpoints together\n"
      "                    until SIGTERM, one line per event on stderr; systemd's\n"
      "                    readiness and watchdog protocol (altaz@.service)\n"
      "  --serve=lx200, --serve=rotator\n"
      "                    the same with one endpoint alone\n"
      "  --init            start a new observing folder here: copy the sample SETUP.DAT,\n"
      "                    POSITION.DAT, PLACES.DAT, catalogues and element sets (*.TLE),\n"
      "                    overwriting nothing\n"
      "  --help            show this help\n"
      "  --version         show the version\n",
      altaz::platform::kDefaultRotatorAddress, altaz::platform::kDefaultLx200Address);
}

// Copies the starting data files into the current directory; a file already there is
// named and left alone. Status 0 when every file was written.
int InitObservingFolder() {
  // The error_code overload does not throw. If the link cannot be read, executable is an empty
  // path and the search still has the fallback folders.
  std::error_code ec;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // After the install folder, the source tree this program was built from: a build
  // folder anywhere (cmake -B /elsewhere) still finds its sample data.
  std::vector<std::filesystem::path> fallbacks{ALTAZ_INSTALL_DATA_DIR};
  // The folders named in the error message below. Keep it in step with fallbacks, or the message
  // names other places than those handed to the search.
  std::string looked = ALTAZ_INSTALL_DATA_DIR;
#ifdef ALTAZ_SOURCE_DATA_DIR
  fallbacks.emplace_back(ALTAZ_SOURCE_DATA_DIR);
  looked += std::string(" and ") + ALTAZ_SOURCE_DATA_DIR;
#endif
  auto sample = altaz::platform::FindSampleData(executable, fallbacks);
  if (!sample) {
    std::fprintf(stderr, "altaz: cannot find the sample data (looked beside the program and in %s)\n",
                 looked.c_str());
    // 2 means that nothing was tried for lack of sample data; 1, below, means that at least one
    // file was not written.
    return 2;
  }
  // One refused file does not end the loop: the rest are still reported, and the status stays 1. A
  // second --init in the same folder therefore ends with 1, since the files already there are left
  // alone.
  int status = 0;
  for (const auto& r : altaz::platform::StartObservingFolder(*sample, ".")) {
    if (r.written) {
      std::printf("altaz: wrote %s\n", r.name.c_str());
    } else {
      std::fprintf(stderr, "altaz: did not write %s: %s\n", r.name.c_str(), r.why.c_str());
      status = 1;
    }
  }
  return status;
}

// No sound: a service has nobody beside it to hear a beep.
class SilentTone : public altaz::platform::Tone {
 public:
  void Play(int, int) override {}
  bool HasSound() const override { return false; }
};

// Altitude is printed as stored, while azimuth first goes through DisplayAzimuth, so that the log
// gives it in the screen's form.
std::string PositionText(const altaz::System& sys) {
  return "Alt " + altaz::core::FormatFixed(sys.mount.alt.position, 1, 4) + "  Az " +
         altaz::core::FormatFixed(altaz::screen::DisplayAzimuth(sys.mount.az.position), 1, 4);
}

// altaz --serve: the program without its screens. Every end is told in the log; a
// signal's is status 0, a fault's 1.
int Serve(altaz::platform::PortBus& port, altaz::platform::SystemClock& clock, altaz::platform::TcpListener& rotator,
          altaz::platform::TcpListener& lx200, altaz::remote::ServedEndpoints served) {
  using altaz::platform::EventLevel;
  // Locals are destroyed in reverse order, so platform, sys and session, declared after the parts
  // they are built on, are gone before those parts. Keep the order when adding one.
  altaz::platform::SystemdServiceLog log;
  altaz::platform::HeadlessTerminal terminal;
  SilentTone tone;
  altaz::platform::Files files(".");
  // The motion core's thread: the only writer of the port while the mount moves.
  altaz::platform::RealMotionThread motion_thread;
  altaz::platform::Platform platform{terminal, clock, tone, port, files, rotator, lx200, motion_thread};
  altaz::System sys(platform);
  sys.motion_display = &altaz::screen::MotionScreen();
  altaz::shell::Session session;
  auto error_line = [](const altaz::RunTimeError& e) {
    return "Runtime error " + std::to_string(e.code) + ": " + e.file + ": " + e.reason;
  };
  // Starts as a failure, so a handler that leaves it alone ends with 1. It becomes 0 through
  // RunService's own result or through a signal.
  int status = 1;
  std::string unsaved_position;
  try {
    status = altaz::shell::RunService(sys, session, served, log);
  } catch (const altaz::platform::QuitRequest& quit) {
    // The same exception type carries both kinds of quit, and the terminal tells them apart: after
    // a signal the end is a normal one with status 0, otherwise it is logged as an error and
    // status stays 1.
    if (terminal.signalled()) {
      log.Event(EventLevel::kNotice, std::string("Stopping: ") + quit.why);
      status = 0;
    } else {
      log.Event(EventLevel::kError, std::string("Stopping: ") + quit.why);
    }
  } catch (const altaz::PositionNotSaved& e) {
    // This handler has to stand before the RunTimeError one: the exception is also a RunTimeError,
    // as error_line takes it, and C++ runs the first handler that matches. The other way round,
    // the unsaved lines would be lost.
    log.Event(EventLevel::kError, error_line(e));
    // Kept for the end of the function, because the stop below may still manage to save the
    // position.
    unsaved_position = e.lines;
  } catch (const altaz::RunTimeError& e) {
    log.Event(EventLevel::kError, error_line(e));
    // The hint goes with this one error on SETUP.DAT, because --init supplies a sample of that
    // file.
    if (e.code == 2 && e.file == "SETUP.DAT")
      log.Event(EventLevel::kError, "To start a new observing folder here with the sample data: altaz --init");
  } catch (const std::exception& e) {
    log.Event(EventLevel::kError, std::string("internal error: ") + e.what());
  }
  // systemd's notice that the service is shutting down, sent before the stop so that the manager
  // knows of it while the stop is still at work.
  log.Notify("STOPPING=1");
  // This and the save count are read before EmergencyStop, which is handed both session and sys.
  // They tell afterwards whether the port had been reached and whether the stop wrote the
  // position.
  const bool port_in_use = session.port_searched;
  const long saves = sys.position_file.saves;
  try {
    // Reached after a normal return from RunService as well as after each handler above, so a
    // service has one way out.
    altaz::shell::EmergencyStop(sys, session);
    // A save that failed earlier no longer matters once the position is on disk, so its lines are
    // dropped and the message below is left out.
    if (altaz::core::PositionSaved(sys)) unsaved_position.clear();
  } catch (const altaz::PositionNotSaved& e) {
    // Lines already held mean that the failure was logged above, so it is not logged again. The
    // lines themselves are replaced by those of the latest attempt.
    if (unsaved_position.empty()) log.Event(EventLevel::kError, error_line(e));
    unsaved_position = e.lines;
    // A failed save turns even a signal's status 0 into 1.
    status = 1;
  } catch (const altaz::RunTimeError& e) {
    log.Event(EventLevel::kError, error_line(e));
    status = 1;
  }
  // Compares counts to see whether the stop saved: 3 before and 4 after logs the line, 3 and 3
  // logs nothing.
  if (sys.position_file.saves != saves) log.Event(EventLevel::kInfo, "Saved POSITION.DAT: " + PositionText(sys));
  if (!unsaved_position.empty()) {
    log.Event(EventLevel::kError, "The position the program counted was not saved. POSITION.DAT should hold these four "
                                  "lines (altitude, azimuth, altitude phase, azimuth phase):");
    // One event per line of text. For "a\nb\n" the events are "a" and "b": after the second, from
    // is 4, the length, and the loop ends without an empty event. A last line without a newline is
    // still logged, since end then becomes the length.
    std::size_t from = 0;
    while (from < unsaved_position.size()) {
      std::size_t end = unsaved_position.find('\n', from);
      if (end == std::string::npos) end = unsaved_position.size();
      log.Event(EventLevel::kError, unsaved_position.substr(from, end - from));
      from = end + 1;
    }
  }
  if (clock.motion_ran_without_realtime())
    log.Event(EventLevel::kWarning,
              "The mount moved without real-time priority, so on a busy machine its steps may have come late; the "
              "README says how to allow it (LimitRTPRIO= in the unit, or limits.d)");
  for (const auto& problem : port.Problems()) log.Event(EventLevel::kWarning, problem);
  // Left out when start-up ended before the port search, since then there is nothing to say about
  // the windings.
  if (port_in_use) log.Event(EventLevel::kNotice, "Stopped with the windings off at " + PositionText(sys));
  log.Event(status == 0 ? EventLevel::kNotice : EventLevel::kError,
            status == 0 ? std::string("Ended") : "Ended with status " + std::to_string(status));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool simulate = false;
  std::string port_log;
  // Notes that either pull option was given, so that the check after the loop can refuse them
  // without --simulate whatever rates they held.
  bool motor_limits = false;
  std::optional<altaz::platform::MountMechanics> mechanics;
  altaz::platform::AxisRates pull_in, pull_out;
  std::optional<altaz::platform::GpioLineList> gpio_lines;
  std::string rotator_address = altaz::platform::kDefaultRotatorAddress;
  std::string lx200_address = altaz::platform::kDefaultLx200Address;
  std::optional<altaz::remote::ServedEndpoints> served;
  // Arguments are taken from left to right and the first bad one ends the program: "--help
  // --bogus" prints the help, while "--bogus --help" is refused. An option that takes a value
  // moves i past it.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    }
    if (arg == "--init") {
      // Counts the whole command line, so another option is refused whether it stands before or
      // after --init.
      if (argc != 2) {
        std::fprintf(stderr, "altaz: --init takes no other option\n");
        return 2;
      }
      return InitObservingFolder();
    }
    if (arg == "--simulate") {
      simulate = true;
    } else if (arg == "--serve") {
      // Each --serve form replaces served as a whole, so the last one given counts: --serve=lx200
      // followed by --serve=rotator serves the rotator alone.
      served = altaz::remote::ServedEndpoints{};
    } else if (arg == "--serve=lx200") {
      served = altaz::remote::ServedEndpoints{.lx200 = true, .rotator = false};
    } else if (arg == "--serve=rotator") {
      served = altaz::remote::ServedEndpoints{.lx200 = false, .rotator = true};
    } else if (arg == "--gpio" && i + 1 < argc) {
      std::string error;
      gpio_lines = altaz::platform::ParseGpioLines(argv[++i], error);
      if (!gpio_lines) {
        std::fprintf(stderr, "altaz: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--port-log" && i + 1 < argc) {
      port_log = argv[++i];
    } else if ((arg == "--sim-pull-in" || arg == "--sim-pull-out") && i + 1 < argc) {
      std::string error;
      // The parsed rates replace both axes of the chosen limit at once. Repeating the option does
      // not merge: after alt=N and then az=N, the altitude rate is what the second parse gave.
      auto rates = altaz::platform::ParseAxisRates(argv[++i], error);
      if (!rates) {
        std::fprintf(stderr, "altaz: %s: %s\n", arg.c_str(), error.c_str());
        return 2;
      }
      (arg == "--sim-pull-in" ? pull_in : pull_out) = *rates;
      motor_limits = true;
    } else if (arg == "--sim-mechanics" && i + 1 < argc) {
      std::string error;
      mechanics = altaz::platform::ParseMountMechanics(argv[++i], error);
      if (!mechanics) {
        std::fprintf(stderr, "altaz: --sim-mechanics: %s\n", error.c_str());
        return 2;
      }
    } else if ((arg == "--rotator-listen" || arg == "--lx200-listen") && i + 1 < argc) {
      // A reference to the chosen address lets both options share the code below. The text is
      // stored before it is checked, which does no harm because a bad address ends the program
      // here.
      std::string& address = arg == "--rotator-listen" ? rotator_address : lx200_address;
      address = argv[++i];
      if (const std::string problem = altaz::platform::ListenAddressProblem(address); !problem.empty()) {
        std::fprintf(stderr, "altaz: %s %s: %s\n", arg.c_str(), address.c_str(), problem.c_str());
        return 2;
      }
    } else if (arg == "--port-log" || arg == "--sim-pull-in" || arg == "--sim-pull-out" || arg == "--sim-mechanics" ||
               arg == "--rotator-listen" || arg == "--lx200-listen") {
      // Reached when one of these options is the last argument: the branches above ask for i + 1 <
      // argc and so passed it by.
      std::fprintf(stderr, "altaz: %s needs a value (try --help)\n", arg.c_str());
      return 2;
    } else {
      std::fprintf(stderr, "altaz: unknown option '%s' (try --help)\n", arg.c_str());
      return 2;
    }
  }
  // The checks on combinations wait until all arguments are read, so that --port-log may stand
  // before --simulate.
  if (!port_log.empty() && !simulate) {
    std::fprintf(stderr, "altaz: --port-log needs --simulate\n");
    return 2;
  }
  if (motor_limits && !simulate) {
    std::fprintf(stderr, "altaz: --sim-pull-in and --sim-pull-out need --simulate\n");
    return 2;
  }
  // A motor cannot run slower than the rate it starts at.
  for (const auto& [name, in, out] : {std::tuple{"alt", pull_in.alt, pull_out.alt}, {"az", pull_in.az, pull_out.az}}) {
    // An axis is compared when both its rates are above 0. A pull-in of 400 with a pull-out of 300
    // is refused; 400 with 400 passes.
    if (in > 0 && out > 0 && out < in) {
      std::fprintf(stderr,
                   "altaz: --sim-pull-out %s=%g is below --sim-pull-in %s=%g: a motor that starts at a rate "
                   "runs at least as fast\n",
                   name, out, name, in);
      return 2;
    }
  }
  if (mechanics && !simulate) {
    std::fprintf(stderr, "altaz: --sim-mechanics needs --simulate\n");
    return 2;
  }
  if (simulate && gpio_lines) {
    std::fprintf(stderr, "altaz: --simulate and --gpio each put a port on LPT1: give one of them\n");
    return 2;
  }

  // Declared before port because the simulated mount is built on it, and so destroyed after it.
  altaz::platform::SystemClock clock;
  std::unique_ptr<altaz::platform::PortBus> port;
  if (simulate) {
    auto mount = std::make_unique<altaz::platform::SimulatedMount>(clock);
    // The options group the rates by kind, pull-in and pull-out; the mount wants them by axis, so
    // they are regrouped here: the altitude pair first, then the azimuth pair.
    mount->set_limits({pull_in.alt, pull_out.alt}, {pull_in.az, pull_out.az});
    if (!port_log.empty() && !mount->OpenLog(port_log)) {
      std::fprintf(stderr, "altaz: cannot create the port log %s: %s\n", port_log.c_str(), std::strerror(errno));
      return 2;
    }
    port = std::move(mount);
  } else if (gpio_lines) {
    std::string error;
    // A null port means failure, with the reason in error. The program ends here, before a
    // listener or the terminal exists.
    port = altaz::platform::GpioPortBus::Open(altaz::platform::MakeLibgpiodChip(), *gpio_lines, error);
    if (!port) {
      std::fprintf(stderr, "altaz: %s\n", error.c_str());
      return 2;
    }
  } else {
    port = std::make_unique<altaz::platform::PpdevPortBus>();
  }

  // Branches off before the terminal is opened, so that a service starts where there is none.
  // port, clock and the listeners belong to main and outlive the call.
  if (served) {
    altaz::platform::PosixTcpListener rotator_listener(rotator_address);
    altaz::platform::PosixTcpListener lx200_listener(lx200_address);
    return Serve(*port, clock, rotator_listener, lx200_listener, *served);
  }

  std::string terminal_error;
  // Opened after the option and port checks, so that their messages go to an ordinary terminal.
  auto terminal = altaz::platform::NcursesTerminal::Open(terminal_error);
  if (!terminal) {
    std::fprintf(stderr, "altaz: %s\n", terminal_error.c_str());
    return 2;
  }
  altaz::platform::AlsaTone tone(clock);
  altaz::platform::Files files(".");
  altaz::platform::PosixTcpListener rotator_listener(rotator_address);
  altaz::platform::PosixTcpListener lx200_listener(lx200_address);
  // The motion core's thread: the only writer of the port while the mount moves.
  altaz::platform::RealMotionThread motion_thread;
  altaz::platform::Platform platform{*terminal, clock, tone, *port, files, rotator_listener, lx200_listener,
                                     motion_thread};
  // Passes a pointer into main's own optional, which stays valid until main returns; mechanics
  // must not be reset or assigned again after this. It is set before sys is built on platform.
  if (mechanics) platform.sim_mechanics = &*mechanics;
  altaz::System sys(platform);
  sys.motion_display = &altaz::screen::MotionScreen();
  altaz::shell::Session session;

  // Every way out leaves the windings off, the port's control register as it was and the
  // position on disk, once start-up has reached the port.
  int status = 0;
  // Text for the user is gathered here while the terminal holds the screen, and printed after it
  // is closed.
  std::string report;
  std::string unsaved_position;  // POSITION.DAT's lines, once a save of them has failed
  auto error_line = [](const altaz::RunTimeError& e) {
    return "Runtime error " + std::to_string(e.code) + ": " + e.file + ": " + e.reason;
  };
  // The shared end of the handlers below; a normal return from RunProgram does not pass through
  // it. Each handler sets report first, because this adds its own errors after a newline. It
  // catches both save and run-time errors, so that such a failure here still lets main close the
  // terminal and print the report.
  auto stop = [&] {
    try {
      altaz::shell::EmergencyStop(sys, session);
      if (altaz::core::PositionSaved(sys)) unsaved_position.clear();  // the second try wrote it
    } catch (const altaz::PositionNotSaved& e) {
      // The save that failed already is not told a second time.
      if (unsaved_position.empty()) report += "\n" + error_line(e);
      // The latest lines win, as they hold the position counted at the last attempt.
      unsaved_position = e.lines;
      status = 1;
    } catch (const altaz::RunTimeError& e) {
      report += "\n" + error_line(e);
      status = 1;
    }
  };
  try {
    altaz::shell::RunProgram(sys, session);
  } catch (const altaz::platform::QuitRequest& quit) {
    // Status stays 0 for a quit, signal or not, unless the stop itself fails and sets 1.
    report = std::string("altaz: ended: ") + quit.why;
    stop();
  } catch (const altaz::PositionNotSaved& e) {
    report = error_line(e);
    // Stored before stop() runs, which uses it to tell a second failure from a first and clears it
    // if the save now succeeds.
    unsaved_position = e.lines;
    status = 1;
    stop();
  } catch (const altaz::RunTimeError& e) {
    report = error_line(e);
    if (e.code == 2 && e.file == "SETUP.DAT")
      report += "\nTo start a new observing folder here with the sample data: altaz --init";
    status = 1;
    stop();
  } catch (const std::exception& e) {
    report = std::string("altaz: internal error: ") + e.what();
    status = 1;
    stop();
  }
  // Closing gives the screen back, so everything printed to stderr has to come after it.
  terminal->Close();
  if (!unsaved_position.empty())
    report += "\nThe position the program counted was not saved. POSITION.DAT should hold these four lines\n"
              "(altitude, azimuth, altitude phase, azimuth phase):\n" + unsaved_position;
  // The report ends in one newline either way: the position lines may bring their own, while the
  // other messages do not.
  if (!report.empty()) std::fprintf(stderr, "%s%s", report.c_str(), report.back() == '\n' ? "" : "\n");
  if (clock.motion_ran_without_realtime())
    std::fprintf(stderr,
                 "altaz: the mount moved without real-time priority, so on a busy machine its steps may have "
                 "come late; the README says how to allow it (limits.d, or the rtkit package)\n");
  // Printed whatever the status, so a run that ended normally still tells of trouble with the
  // port.
  for (const auto& problem : port->Problems()) std::fprintf(stderr, "altaz: %s\n", problem.c_str());
  return status;
}
