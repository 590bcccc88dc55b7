// The real terminal: ncursesw renders the cell grid (code page 437 shown as Unicode, the
// 16 PC colours, the two cursor shapes) and turns terminal keys into PC key codes.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/terminal.h"

namespace altaz::platform {

class NcursesTerminal : public Terminal {
 public:
  // Takes over the terminal on stdin/stdout; nothing, with the reason in `error`, when
  // they are not a terminal. Installs the SIGHUP and SIGTERM handlers.
  static std::unique_ptr<NcursesTerminal> Open(std::string& error);
  ~NcursesTerminal() override;
  // Gives the terminal back as it was; safe to call more than once.
  void Close();

  void Present(const CellGrid& grid, const CursorState& cursor) override;
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  bool WaitForKey(std::int64_t deadline_ns, const InputWatch& also) override;
  void Bell() override;

 private:
  NcursesTerminal() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace altaz::platform
