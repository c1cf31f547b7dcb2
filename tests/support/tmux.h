// A tmux server of the test's own, so that nothing else running in tmux is touched: the real
// program runs in its panes, which the test reads back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kelvoran::test {

inline bool tmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux {
 public:
  explicit Tmux(const std::string& name = "")
      : socket_("kelvoran-test-" + std::to_string(::getpid()) + name) {}
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  int run(const std::string& arguments) const {
    return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
  }

  // What a tmux command prints.
  std::string output(const std::string& arguments) const {
    const std::string command = "tmux -L " + socket_ + " " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
    return out;
  }

  // Types keys into the pane as a user would: tmux key names ("Escape", "Space") or, with
  // `literal`, the characters themselves.
  bool type(const std::string& keys, bool literal = false, const std::string& pane = "view") const {
    return run("send-keys -t " + pane + (literal ? " -l '" : " '") + keys + "'") == 0;
  }

  std::string capture(bool colours, const std::string& pane = "view") const {
    return output(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t " + pane);
  }

  // Waits up to ten seconds for the pane to show the text.
  bool waitFor(const std::string& text, bool colours = false, const std::string& pane = "view") const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (capture(colours, pane).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string socket_;
};

// Runs `kelvoran ARGUMENTS` in the directory, in a pane "view" of 80 x 25 of its own session,
// whose terminal is its keyboard (Tmux::type); its exit status lands in status.txt. False when
// the pane did not start.
inline bool playInPane(const Tmux& tmux, const std::filesystem::path& dir,
                       const std::string& arguments = "SONG.MID") {
  // The user's own configuration (the defaults file among it) is kept out, as runKelvoran does.
  const std::string script = "cd '" + dir.string() + "' || exit\nXDG_CONFIG_HOME=./.config '" KELVORAN_BINARY "' " +
                             arguments + "\necho $? >status.part; mv status.part status.txt\n";
  if (std::FILE* file = std::fopen((dir / "run.sh").c_str(), "w")) {
    std::fputs(script.c_str(), file);
    std::fclose(file);
  }
  return tmux.run("new-session -d -s view -x 80 -y 25 \"TERM=tmux-256color sh '" + dir.string() +
                  "/run.sh'\"") == 0;
}

// Waits up to `seconds` for a file to appear in the directory.
inline bool waitForFile(const std::filesystem::path& dir, const char* name, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(dir / name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace kelvoran::test
