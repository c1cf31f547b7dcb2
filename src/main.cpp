// kelvoran: plays and renders MIDI and karaoke files in an 80 x 25 text screen.
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio_output.h"
#include "platform/environment.h"
#include "platform/mpu_port.h"
#include "platform/opl_capture.h"
#include "platform/progress.h"
#include "platform/render_target.h"
#include "platform/screen_view.h"
#include "platform/sdl_audio.h"
#include "platform/signals.h"
#include "platform/software_opl3.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"
#include "platform/tone_generator.h"
#include "platform/vgm_capture.h"
#include "platform/wave_audio_file.h"
#include "shell/options.h"
#include "shell/player.h"
#include "shell/program.h"
#include "common/program_end.h"

namespace {

// The value of an environment variable that names a file, if it is set and not empty.
std::optional<std::string> fileVariable(const kelvoran::Environment& environment,
                                        const char* name) {
  auto value = environment.get(name);
  if (value && value->empty()) value.reset();
  return value;
}

// The directory of the running program, empty when it cannot be told.
std::filesystem::path programDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
}

// share/kelvoran beside the bin/ directory the program runs from, whatever the install prefix.
std::filesystem::path installedDataDirectory() {
  const auto directory = programDirectory();
  if (directory.empty()) return {};
  return directory.parent_path() / "share" / "kelvoran";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvoran;
  std::setlocale(LC_ALL, "");
  installSignalHandlers();

  const Arguments arguments(argv + 1, argv + argc);
  // A render into a named file decides where the FM and speaker sound and the MPU-401 bytes
  // go before anything is built; the program reads the same options again for the rest.
  const Options options = parseOptions(arguments);
  std::optional<RenderTarget> target;
  if (options.error.empty() && options.output) {
    try {
      target.emplace(*options.output);
    } catch (const FatalError& failure) {
      std::fprintf(stderr, "kelvoran: %s\n", failure.what());
      return ExitStatus::Failed;
    }
  }

  TerminalKeyboard keyboard;
  SystemClock clock;
  ProcessEnvironment environment;
  const std::unique_ptr<ScreenView> view =
      ::isatty(STDOUT_FILENO) ? makeTerminalView() : makeTextView();

  // The FM chip is heard through the sound device, or written into a WAV file instead.
  SoftwareOpl3 chip;
  std::unique_ptr<AudioOutput> audio;
  if (target) {
    audio = std::make_unique<WaveAudioFile>(target->renderFile());
  } else if (const auto path = fileVariable(environment, "KELVORAN_AUDIO_FILE")) {
    audio = std::make_unique<WaveAudioFile>(*path);
  } else {
    audio = std::make_unique<SdlAudioOutput>();
  }
  audio->addSource(chip);
  // The PC speaker: the machine's own when asked for and present, else synthesised tones.
  SynthesisedSpeaker synthesisedSpeaker(*audio, clock);
  audio->addSource(synthesisedSpeaker);
  std::unique_ptr<ToneGenerator> hardwareSpeaker;
  if (environment.get("KELVORAN_SPEAKER") == std::optional<std::string>("hardware")) {
    hardwareSpeaker = openHardwareSpeaker(clock);
    if (!hardwareSpeaker) {
      std::fprintf(stderr, "kelvoran: no writable PC speaker device; the tones are synthesised\n");
    }
  }
  std::unique_ptr<OplCapture> capture = std::make_unique<NoOplCapture>();
  if (const auto path = fileVariable(environment, "KELVORAN_OPL_VGM")) {
    capture = std::make_unique<VgmCapture>(*path);
  }
  std::unique_ptr<MpuPort> mpu = target ? makeMpuCapture(target->renderFile()) : makeMpuPort(environment);
  // Renders run from scripts say on standard error how far they have come.
  StderrProgressReport stderrProgress(stderr, ::isatty(STDERR_FILENO) != 0);

  Services services;
  services.keyboard = &keyboard;
  services.clock = &clock;
  services.view = view.get();
  services.environment = &environment;
  services.opl = &chip;
  services.audio = audio.get();
  services.oplCapture = capture.get();
  services.tones = hardwareSpeaker ? hardwareSpeaker.get() : &synthesisedSpeaker;
  services.mpu = mpu.get();
  if (!::isatty(STDOUT_FILENO)) services.progress = &stderrProgress;
  services.installedDataDir = installedDataDirectory();
  services.programDir = programDirectory();
  if (target) {
    services.renderFile = target->renderFile();
    services.scratchPrefix = target->prefix();
  }

  auto player = std::make_unique<Player>(services);
  const RunResult result = runProgram(*player, arguments);
  view->finish(player->console);
  keyboard.restore();
  for (const std::string& line : player->notices) std::fprintf(stderr, "%s\n", line.c_str());
  if (!result.diagnostic.empty()) std::fprintf(stderr, "kelvoran: %s\n", result.diagnostic.c_str());
  int status = result.status;
  std::vector<std::string> failures = {audio->close(), capture->close()};
  mpu.reset();  // a capture file is complete once its port is gone
  // A render that ended well, or was interrupted with what it had, takes its name; any other
  // end leaves only what was there before.
  const bool rendered = status == ExitStatus::Ok || status > ExitStatus::Signalled;
  std::error_code error;
  if (target && rendered && std::filesystem::exists(target->renderFile(), error)) {
    failures.push_back(target->commit());
  }
  for (const std::string& failure : failures) {
    if (failure.empty()) continue;
    std::fprintf(stderr, "kelvoran: %s\n", failure.c_str());
    if (status == ExitStatus::Ok) status = ExitStatus::Failed;
  }
  return status;
}
