// The fields of the playing screen that follow the music.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/fm_bank_layout.h"
#include "devices/fm_voices.h"
#include "platform/console.h"

namespace kelvoran {

class ChannelState;
struct Instruments;
struct Timing;

// The track-history strings as the loader sets them (initTrackHistory): for the separator row
// 20 x "─" then "↓", for each channel 20 spaces then "│"; the last character is a start marker.
std::array<std::string, 17> initialTrackHistory();

// A key's notice kept over the history scrolls, which would take it, until `until` (seconds
// on the run's clock) or the next key.
struct HeldNotice {
  std::string line;
  double until = 0;
};

// What the display keeps between two drawings.
struct Display {
  float songTicks = 0;
  float lastBarTick = 0;
  float lastHistoryTick = 0;
  std::array<std::int16_t, 17> barLevel{};  // by one-based channel 1-16
  std::int16_t lyricColumn = 1;
  std::array<std::string, 17> trackHistory = initialTrackHistory();  // always 21 characters
  double songSeconds = 0;          // song time played so far, before the speed keys
  std::int64_t shownSecond = -1;   // the whole second the position display shows; -1 none yet
  std::string songOfList;          // "song 3/12" beside the position; empty for a song alone
  std::optional<HeldNotice> heldNotice;  // none: a notice goes at the next history scroll
};

// How long the speed notice stays at the least, unless a key comes first.
inline constexpr double speedNoticeSeconds = 2.0;

// The playing screen while the song plays: it owns the display state and draws into the
// console. It reads the song's division (the beat), the channels (levels, programs and the
// voice count) and the names of the instruments and of the FM bank's records.
class LiveDisplay : public FmVoiceDisplay {
 public:
  LiveDisplay(Console& console, const Timing& timing, const ChannelState& channels,
              const Instruments& instruments, const FmBank& bank)
      : console_(console), timing_(timing), channels_(channels), instruments_(instruments),
        bank_(bank) {}

  void initTrackHistory() { state.trackHistory = initialTrackHistory(); }
  void refreshTimeline(float deltaTicks);
  // The song position on the status row, each whole second of a run that plays in real time:
  // the song's time, or the time the output played where that runs apart (`playedSeconds`).
  // A source without a song (a live input) has no length to show.
  void advanceSongPosition(double deltaSeconds, std::optional<double> lengthSeconds, bool live,
                           std::optional<double> playedSeconds = std::nullopt);
  void showNoteOn(int channel, int velocity);
  void showNoteOff(int channel);
  void showProgramChange(int channel, int program);
  // Draws the lyric text; the trimmed text to be spoken, or none for an empty text.
  std::optional<std::string> showLyricText(const std::string& text);
  void showTempoChange(float bpm);
  void showSmpteOffset(const std::string& payload);
  void showChannelPrefix();
  void showEndOfTrack();
  void showFmVoice(int channel, std::optional<int> chip, int voice,
                   const std::string& drumName) override;
  // The new speed, held over the history scrolls for speedNoticeSeconds from `now`.
  void showHeldSpeedNotice(std::int32_t percent, double now);
  bool holdsNotice() const { return state.heldNotice.has_value(); }
  // The held notice goes with the next history scroll: a key came, or its time (by `now`) is up.
  void releaseNotice() { state.heldNotice.reset(); }
  void releaseNoticeBy(double now) {
    if (state.heldNotice && now >= state.heldNotice->until) releaseNotice();
  }

  Display state;

 private:
  void drawBlocks(int count);
  void drawBeat();
  void decayBars();
  void scrollHistory();
  void markSeparatorHistory(char marker) { state.trackHistory[0].at(20) = marker; }
  void writeWholeBpm(float bpm);

  Console& console_;
  const Timing& timing_;
  const ChannelState& channels_;
  const Instruments& instruments_;
  const FmBank& bank_;
};

// The notices of the keys, in the place of the tempo notice (until the next history scroll,
// unless held),
// and the song's position on the status row. They leave the cursor and colours as they were,
// so the screen's other fields land where they always do.
void showPausedNotice(Console& console);
void showSpeedNotice(Console& console, std::int32_t percent);
// In place of the song position while listening: the source, the time since the first
// message (none before it), the count of messages lost when there are any, and whether Space
// has muted the input.
struct ListeningStatus {
  std::string source;
  std::optional<double> seconds;
  std::uint64_t dropped = 0;
  bool muted = false;
};
void showListening(Console& console, const ListeningStatus& status);
// `songOfList` ("song 3/12", or empty) follows the position.
void showSongPosition(Console& console, double seconds, std::optional<double> lengthSeconds,
                      const std::string& songOfList = "");

}  // namespace kelvoran
