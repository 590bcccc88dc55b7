// What the endpoints' runs share on their screens and in their timing: the rows of the
// run screen, the refusal of an address that cannot be listened on, and how long a step's
// delay leaves for answers.
#pragma once
#include <cstdint>
#include <string>

#include "core/system.h"

namespace altaz::remote {

// Inside a step's delay the endpoint is watched until this long before the delay can
// end, which leaves time to answer one command without holding up the next step.
constexpr std::int64_t kAnswerMarginNs = 150'000;
// A mount at rest this long with its position changed is written to POSITION.DAT.
constexpr std::int64_t kRestBeforeSaveNs = 1'000'000'000;
// Characters of a run screen's row: the work area's width.
constexpr int kRunRowWidth = 50;

// The run screen in the work area: the title, `listening` (green) on `info_row` and
// "Q to stop" (yellow) on `quit_row`; rows count from the title's, row 2 of the screen.
void DrawRunScreen(System& sys, const std::string& title, int info_row, const std::string& listening,
                   int quit_row);
// One row of the run screen, cut or padded to its width, in the present colour.
void WriteRunRow(System& sys, int row, const std::string& text);
// The run screen's row for a client dropped for leaving its answers unread (`peer`,
// "address:port"); empty for none.
std::string DroppedRow(const std::string& peer);
// Why the run cannot listen on `address`, and a key to go back to the menu.
void ReportListenError(System& sys, const std::string& address, const std::string& error);

}  // namespace altaz::remote
