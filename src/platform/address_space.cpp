#include "platform/address_space.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace kelvoran {

std::optional<std::size_t> addressSpaceLeft() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // The first field of statm is the whole address space in use, in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return std::nullopt;
  const std::size_t used = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return used >= limit.rlim_cur ? 0 : static_cast<std::size_t>(limit.rlim_cur) - used;
}

}  // namespace kelvoran
