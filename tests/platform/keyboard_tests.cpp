#include "platform/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kelvoran {
namespace {

// The keys a pipe delivers, polled until it has nothing more to give.
std::vector<int> keysFrom(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  TerminalKeyboard keyboard(fds[0]);
  std::vector<int> keys;
  for (int i = 0; i < 20; ++i) keys.push_back(keyboard.poll());
  ::close(fds[0]);
  while (!keys.empty() && keys.back() == Keyboard::None) keys.pop_back();
  return keys;
}

TEST(TerminalKeyboard, PipedKeys) {
  constexpr int E = Keyboard::Escape;
  constexpr int N = Keyboard::None;
  EXPECT_EQ(keysFrom("\x1b"), (std::vector<int>{E}));
  EXPECT_EQ(keysFrom("+-="), (std::vector<int>{'+', '-', '='}));
  // Arrow and function keys are swallowed whole, never taken for Escape.
  EXPECT_EQ(keysFrom("\x1b[A+"), (std::vector<int>{N, '+'}));
  EXPECT_EQ(keysFrom("\x1b[15~\x1bOP-"), (std::vector<int>{N, N, '-'}));
  EXPECT_EQ(keysFrom("\x1bx"), (std::vector<int>{E, 'x'}));
  EXPECT_EQ(keysFrom(""), (std::vector<int>{}));
}

}  // namespace
}  // namespace kelvoran
