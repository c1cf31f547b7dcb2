#include "platform/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kelvoran {
namespace {

// The keys a pipe delivers, polled until it has nothing more to give; `escapeSeen` tells
// whether a wait, looking first, saw an Escape among them.
std::vector<int> keysFrom(const std::string& bytes, bool* escapeSeen = nullptr) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  TerminalKeyboard keyboard(fds[0]);
  if (escapeSeen != nullptr) *escapeSeen = keyboard.endKeyWaiting();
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

TEST(TerminalKeyboard, AWaitSeesEscapeWithoutTakingAnyKey) {
  constexpr int E = Keyboard::Escape;
  constexpr int N = Keyboard::None;
  struct Case {
    const char* bytes;
    bool escape;
    std::vector<int> keys;  // still polled in order afterwards
  };
  const Case cases[] = {
      {"\x1b", true, {E}},
      {"+-\x1b=", true, {'+', '-', E, '='}},
      {"\x1b[A\x1bOP+", false, {N, N, '+'}},
      {"\x1b[15~\x1b", true, {N, E}},
      {"+-", false, {'+', '-'}},
  };
  for (const auto& c : cases) {
    bool seen = false;
    EXPECT_EQ(keysFrom(c.bytes, &seen), c.keys) << c.bytes;
    EXPECT_EQ(seen, c.escape) << c.bytes;
  }
}

TEST(TerminalKeyboard, AWaitSeesQAsEscapeAndTakesASpaceAlone) {
  constexpr int E = Keyboard::Escape;
  constexpr int N = Keyboard::None;
  struct Case {
    const char* bytes;
    bool endKey;
    bool space;
    std::vector<int> keys;  // polled in order after the wait looked
  };
  const Case cases[] = {
      {"q", true, false, {'q'}},
      {"+q-", true, false, {'+', 'q', '-'}},
      {"\x1bOq+", false, false, {N, '+'}},  // a keypad key's sequence, not q
      {" ", false, true, {}},
      {"+ - ", false, true, {'+', '-', ' '}},  // the first Space only
      {"\x1b[1 q+", false, false, {N, '+'}},  // a Space inside a sequence is no key
      {"\x1b ", true, true, {E}},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string bytes = c.bytes;
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    TerminalKeyboard keyboard(fds[0]);
    EXPECT_EQ(keyboard.endKeyWaiting(), c.endKey) << c.bytes;
    EXPECT_EQ(keyboard.takeWaitingSpace(), c.space) << c.bytes;
    std::vector<int> keys;
    for (int i = 0; i < 10; ++i) keys.push_back(keyboard.poll());
    ::close(fds[0]);
    while (!keys.empty() && keys.back() == N) keys.pop_back();
    EXPECT_EQ(keys, c.keys) << c.bytes;
  }
}

}  // namespace
}  // namespace kelvoran
