// The terminal of a run without one (altaz --serve): nothing is shown and no key ever
// comes; its waits watch only the other input they are given, and SIGHUP, SIGTERM and
// SIGINT end the program through the same QuitRequest as on the real terminal.
#pragma once
#include <memory>

#include "platform/terminal.h"

namespace altaz::platform {

class HeadlessTerminal : public Terminal {
 public:
  // Installs the SIGHUP, SIGTERM and SIGINT handlers; only one at a time.
  HeadlessTerminal();
  ~HeadlessTerminal() override;
  HeadlessTerminal(const HeadlessTerminal&) = delete;
  HeadlessTerminal& operator=(const HeadlessTerminal&) = delete;

  void Present(const CellGrid&, const CursorState&) override {}
  // False, or the QuitRequest of a signal that has come (at every look from then on).
  bool KeyWaiting() override;
  // There is nobody to answer: throws std::logic_error (a run that serves without a
  // terminal never asks).
  std::uint8_t ReadKey() override;
  // Blocks until `also` has something or the deadline; a signal ends it with the
  // QuitRequest. Never true.
  bool WaitForKey(std::int64_t deadline_ns, const InputWatch& also) override;
  void Bell() override {}
  // A quit signal has come.
  bool signalled() const;
};

}  // namespace altaz::platform
