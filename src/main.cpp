// kelvoran: plays and renders MIDI and karaoke files in an 80 x 25 text screen.
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/mpu_port.h"
#include "platform/screen_view.h"
#include "platform/signals.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"
#include "shell/player.h"
#include "shell/program.h"

namespace {

// share/kelvoran beside the bin/ directory the program runs from, whatever the install prefix.
std::filesystem::path installedDataDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().parent_path() / "share" / "kelvoran";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvoran;
  std::setlocale(LC_ALL, "");
  installSignalHandlers();

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  TerminalKeyboard keyboard;
  SystemClock clock;
  ProcessEnvironment environment;
  const std::unique_ptr<ScreenView> view =
      ::isatty(STDOUT_FILENO) ? makeTerminalView() : makeTextView();

  const std::unique_ptr<MpuPort> mpu = makeMpuPort(environment);

  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = view.get();
  services.environment = &environment;
  services.mpu = mpu.get();
  services.installedDataDir = installedDataDirectory();

  auto player = std::make_unique<Player>(services);
  const RunResult result = runProgram(*player, commandLine);
  view->finish(player->console);
  keyboard.restore();
  if (!result.diagnostic.empty()) std::fprintf(stderr, "kelvoran: %s\n", result.diagnostic.c_str());
  return result.status;
}
