// The address space a process may still take under its limit (`ulimit -v`): a list of
// renders starts no more workers than fit, since a worker that runs out of memory half-way
// can fail in places no handler reaches.
#pragma once

#include <cstddef>
#include <optional>

namespace kelvoran {

// The bytes of address space left under the limit; nothing when there is no limit.
std::optional<std::size_t> addressSpaceLeft();

}  // namespace kelvoran
