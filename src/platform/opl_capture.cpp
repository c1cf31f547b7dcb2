/*
 * Shares one do-nothing recorder, built on the first call.
 */
#include "platform/opl_capture.h"

namespace kelvoran {

OplCapture& noOplCapture() {
  static NoOplCapture capture;
  return capture;
}

}  // namespace kelvoran
