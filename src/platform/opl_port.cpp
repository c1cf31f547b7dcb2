/*
 * Shares one port among all callers, built on first use.
 */
#include "platform/opl_port.h"

namespace kelvoran {

OplPort& silentOplPort() {
  static SilentOplPort port;
  return port;
}

}  // namespace kelvoran
