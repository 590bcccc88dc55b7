/*
 * Turns a printer port's base address into its number: 0x278 gives 2.
 */
#include "platform/port.h"

namespace altaz::platform {

int LptNumberOf(int address) {
  switch (address) {
    case kLpt1Address: return 1;
    case kLpt2Address: return 2;
    case kLpt3Address: return 3;
    default: return 0;
  }
}

}  // namespace altaz::platform
