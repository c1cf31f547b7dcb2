// The two screen views of the real process. The curses header defines macros with common names
// (move, clear, refresh), so it is included here and nowhere else.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/screen_view.h"
#include "platform/signals.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace kelvoran {
namespace {

// At most about 60 frames a second: drawing more often only costs time between events.
constexpr double frameSeconds = 1.0 / 60.0;

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The text palette in order 0-7 (black, blue, green, cyan, red, magenta, brown, light grey)
// as curses colour numbers; 8-15 are the bright versions.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The longest of these that fits on one row of the terminal, so that the message is never cut.
std::string tooSmallMessage(int columns, int rows) {
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  const std::string variants[] = {
      "Kelvoran needs a terminal of at least 80 x 25 (this one is " + size + ").",
      "Kelvoran needs 80 x 25 (this is " + size + ").",
      "Needs 80 x 25, is " + size,
      "80x25!",
  };
  for (const std::string& text : variants) {
    if (static_cast<int>(text.size()) <= columns) return text;
  }
  return variants[3];
}

void writeFinalText(const Console& console, std::FILE* out = stdout) {
  const std::string text = screenText(console);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

class TextView : public ScreenView {
 public:
  explicit TextView(std::FILE* out) : out_(out) {}
  void show(const Console&) override {}
  void showNow(const Console&) override {}
  void finish(const Console& console) override { writeFinalText(console, out_); }

 private:
  std::FILE* out_;
};

class TerminalView : public ScreenView {
 public:
  explicit TerminalView(std::string type) : type_(std::move(type)) {}
  ~TerminalView() override { stop(); }

  void show(const Console& console) override {
    if (steadySeconds() - lastFrame_ >= frameSeconds) showNow(console);
  }

  void showNow(const Console& console) override {
    if (!started_ && !start()) return;
    if (takeResizeSignal()) resize();
    draw(console);
    lastFrame_ = steadySeconds();
  }

  void finish(const Console& console) override {
    stop();
    writeFinalText(console);
  }

 private:
  bool start() {
    started_ = true;
    ensureUtf8Locale();
    screen_ = ::newterm(type_.c_str(), stdout, stdin);
    if (screen_ == nullptr) return false;
    ::set_term(screen_);
    ::cbreak();
    ::noecho();
    ::nonl();
    ::curs_set(0);
    ::leaveok(stdscr, TRUE);
    ::scrollok(stdscr, FALSE);
    setUpColours();
    rememberCrashReset();
    fullRedraw_ = true;
    return true;
  }

  void stop() {
    if (screen_ == nullptr) return;
    ::curs_set(1);
    ::endwin();
    ::delscreen(screen_);
    screen_ = nullptr;
    setCrashScreenReset("");
  }

  static void ensureUtf8Locale() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
  }

  void setUpColours() {
    if (!::has_colors()) return;
    ::start_color();
    directPairs_ = COLORS >= 16 && COLOR_PAIRS > 128;
    if (directPairs_) {
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          const short f = static_cast<short>(cursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
          ::init_pair(static_cast<short>(1 + fg + 16 * bg), f, cursesColour[bg]);
        }
      }
    } else if (COLOR_PAIRS >= 64) {
      // Eight colours: bright foregrounds are drawn bold, and light grey on black is pair 0.
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          const int pair = (fg ^ 7) + 8 * bg;
          if (pair != 0) ::init_pair(static_cast<short>(pair), cursesColour[fg], cursesColour[bg]);
        }
      }
      eightColourPairs_ = true;
    }
  }

  // A crash while curses owns the screen must still leave the user a usable terminal.
  static void rememberCrashReset() {
    std::string reset;
    for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
      const char* bytes = ::tigetstr(name);
      if (bytes != nullptr && bytes != reinterpret_cast<const char*>(-1)) reset += bytes;
    }
    setCrashScreenReset(reset);
  }

  void resize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      ::resizeterm(size.ws_row, size.ws_col);
    }
    fullRedraw_ = true;
  }

  void cellAttributes(const Cell& cell, attr_t& attrs, short& pair) const {
    attrs = A_NORMAL;
    pair = 0;
    if (directPairs_) {
      pair = static_cast<short>(1 + cell.fg + 16 * cell.bg);
    } else if (eightColourPairs_) {
      pair = static_cast<short>(((cell.fg & 7) ^ 7) + 8 * cell.bg);
      if (cell.fg >= 8) attrs |= A_BOLD;
    }
  }

  void draw(const Console& console) {
    int rows = 0;
    int columns = 0;
    getmaxyx(stdscr, rows, columns);
    if (rows < Console::Rows || columns < Console::Columns) {
      erase();
      const std::string message = tooSmallMessage(columns, rows);
      mvaddnstr(0, 0, message.c_str(), columns);
      refresh();
      fullRedraw_ = true;
      return;
    }
    if (fullRedraw_) erase();
    for (int row = 1; row <= Console::Rows; ++row) {
      for (int column = 1; column <= Console::Columns; ++column) {
        const Cell& cell = cellAt(console, row, column);
        Cell& shown = drawn_.cells[static_cast<std::size_t>((row - 1) * Console::Columns +
                                                            (column - 1))];
        if (!fullRedraw_ && cell == shown) continue;
        shown = cell;
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.glyph)), 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        cellAttributes(cell, attrs, pair);
        cchar_t c{};
        ::setcchar(&c, glyph, attrs, pair, nullptr);
        // The bottom-right cell reports an error because the cursor cannot move past it; the
        // glyph is placed all the same.
        mvadd_wch(row - 1, column - 1, &c);
      }
    }
    fullRedraw_ = false;
    refresh();
  }

  bool started_ = false;
  SCREEN* screen_ = nullptr;
  bool directPairs_ = false;
  bool eightColourPairs_ = false;
  bool fullRedraw_ = true;
  double lastFrame_ = -1.0;
  Console drawn_;
  std::string type_;
};

}  // namespace

std::unique_ptr<ScreenView> makeTerminalView(const std::string& terminalType) {
  return std::make_unique<TerminalView>(terminalType);
}

namespace {

// Whether the terminal database holds the type, looked up where the curses library looks, so
// that the library is never asked for a type it would fail on (and leak on failing).
bool terminalDatabaseHolds(const std::string& type, const Environment& environment) {
  if (type.empty() || type.find('/') != std::string::npos || type[0] == '.') return false;
  std::vector<std::string> folders;
  if (const auto own = environment.get("TERMINFO")) folders.push_back(*own);
  if (const auto home = environment.get("HOME")) folders.push_back(*home + "/.terminfo");
  if (const auto list = environment.get("TERMINFO_DIRS")) {
    std::size_t at = 0;
    for (std::size_t colon = list->find(':'); colon != std::string::npos; colon = list->find(':', at)) {
      folders.push_back(list->substr(at, colon - at));
      at = colon + 1;
    }
    folders.push_back(list->substr(at));
  }
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) folders.emplace_back(folder);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const std::string& letter : {std::string(1, type[0]), std::string(hex)}) {
      std::error_code error;
      if (std::filesystem::is_regular_file(std::filesystem::path(folder) / letter / type, error)) return true;
    }
  }
  return false;
}

}  // namespace

std::string usableTerminalType(const Environment& environment) {
  std::string type = environment.get("TERM").value_or("");
  if (terminalDatabaseHolds(type, environment)) return type;
  return terminalDatabaseHolds(plainTerminalType, environment) ? plainTerminalType : "";
}
std::unique_ptr<ScreenView> makeTextView(std::FILE* out) { return std::make_unique<TextView>(out); }

std::unique_ptr<ScreenView> makeQuietView() {
  struct QuietView : ScreenView {
    void show(const Console&) override {}
    void showNow(const Console&) override {}
    void finish(const Console&) override {}
  };
  return std::make_unique<QuietView>();
}

}  // namespace kelvoran
