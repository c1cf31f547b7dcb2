#include "platform/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelvoran {
namespace {

// A pseudo-terminal: the keyboard reads its terminal side, the test types into the other.
class TypedKeys {
 public:
  TypedKeys() {
    EXPECT_EQ(::openpty(&typing_, &terminal_, nullptr, nullptr, nullptr), 0);
    keyboard_ = std::make_unique<TerminalKeyboard>(terminal_);  // raw mode before any key
  }
  ~TypedKeys() {
    keyboard_.reset();
    ::close(typing_);
    ::close(terminal_);
  }
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;

  // Types the bytes and waits until the terminal side holds all of them.
  TerminalKeyboard& type(const std::string& bytes) {
    EXPECT_EQ(::write(typing_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int waiting = 0;
    while (::ioctl(terminal_, FIONREAD, &waiting) == 0 &&
           waiting < static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *keyboard_;
  }

 private:
  int typing_ = -1;
  int terminal_ = -1;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

std::vector<int> pollAll(Keyboard& keyboard, int polls) {
  std::vector<int> keys;
  for (int i = 0; i < polls; ++i) keys.push_back(keyboard.poll());
  while (!keys.empty() && keys.back() == Keyboard::None) keys.pop_back();
  return keys;
}

// The keys typed on a terminal, polled until it has nothing more to give; `escapeSeen` tells
// whether a wait, looking first, saw an Escape among them.
std::vector<int> keysFrom(const std::string& bytes, bool* escapeSeen = nullptr) {
  TypedKeys typed;
  TerminalKeyboard& keyboard = typed.type(bytes);
  if (escapeSeen != nullptr) *escapeSeen = keyboard.endKeyWaiting();
  return pollAll(keyboard, 20);
}

// Standard input that is not a terminal is never read: a render in a pipe leaves its input
// alone, and keys in it mean nothing.
TEST(TerminalKeyboard, APipeIsNeverRead) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes = "q\x1b +";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  {
    TerminalKeyboard keyboard(fds[0]);
    EXPECT_FALSE(keyboard.endKeyWaiting());
    EXPECT_FALSE(keyboard.takeWaitingSpace());
    EXPECT_EQ(pollAll(keyboard, 10), std::vector<int>{});
  }
  char left[16];
  EXPECT_EQ(::read(fds[0], left, sizeof left), static_cast<ssize_t>(bytes.size()));  // all still there
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalKeyboard, TypedKeys) {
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
    TypedKeys typed;
    TerminalKeyboard& keyboard = typed.type(c.bytes);
    EXPECT_EQ(keyboard.endKeyWaiting(), c.endKey) << c.bytes;
    EXPECT_EQ(keyboard.takeWaitingSpace(), c.space) << c.bytes;
    EXPECT_EQ(pollAll(keyboard, 10), c.keys) << c.bytes;
  }
}

}  // namespace
}  // namespace kelvoran
