// Shows the screen model somewhere: on a terminal while the program runs, or as text at the end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/console.h"

namespace kelvoran {

struct ScreenView {
  virtual ~ScreenView() = default;
  // Shows the model; may skip a frame when the last one was drawn a moment ago.
  virtual void show(const Console& console) = 0;
  // Shows the model now (before a pause, so the user sees what is waited on).
  virtual void showNow(const Console& console) = 0;
  // The program ends: restore the terminal and leave the final screen's text on standard
  // output. Called exactly once.
  virtual void finish(const Console& console) = 0;
};

struct Environment;

// The plain ANSI description every terminal database holds.
inline constexpr const char* plainTerminalType = "ansi";

// The terminal type to draw with: TERM when the terminal database holds it, else the plain
// ANSI one; empty when the database holds neither.
std::string usableTerminalType(const Environment& environment);

// Standard output is a terminal: a full-screen view of that type, at most about 60 frames a
// second.
std::unique_ptr<ScreenView> makeTerminalView(const std::string& terminalType);

// Standard output is a pipe or a file: nothing while running, the final screen as text, on
// standard output or, when the render itself goes there, on standard error.
std::unique_ptr<ScreenView> makeTextView(std::FILE* out = stdout);

// Nothing at all: one of several renders of a list, which the list's summary speaks for.
std::unique_ptr<ScreenView> makeQuietView();

}  // namespace kelvoran
