// Environment variables, behind an interface so tests can set their own.
#pragma once

#include <optional>
#include <string>

namespace kelvoran {

struct Environment {
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The process environment.
struct ProcessEnvironment : Environment {
  std::optional<std::string> get(const std::string& name) const override;
};

}  // namespace kelvoran
