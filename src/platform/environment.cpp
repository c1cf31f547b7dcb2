/*
 * Looks a variable up in the process environment or in a map; an unset name gives nullopt, an
 * empty value an empty string.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace kelvoran {

std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

}  // namespace kelvoran
