/*
 * Redraws single fields of the playing screen as delta times and events arrive. refreshTimeline()
 * adds up the ticks and drives the beat label, the bar decay and the history scroll from them,
 * while the show methods draw what one event changes. The two meet in `state`: a note sets a bar
 * level that later decays and counts as activity in the history, and a program or tempo change
 * leaves a marker that the scrolls carry along. Since showSmpteOffset() and showChannelPrefix()
 * write wherever the cursor was left, the notices and the status text put cursor and colours back.
 */
#include "display/live_display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "common/config.h"
#include "common/program_end.h"
#include "common/rounding.h"
#include "devices/fm_bank.h"
#include "display/screen.h"
#include "display/screen_layout.h"
#include "midi/channel_state.h"
#include "midi/song_length.h"
#include "midi/instruments.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

using namespace layout;

// Song ticks that must pass, strictly, between two bar decays and between two history scrolls.
constexpr float barDecayTicks = 10;
constexpr float historyScrollTicks = 20;

// The beat label by CINT(quarter notes x 2 + 0.5) MOD 8: the square marks the beat's first half.
constexpr const char* beatLabels[8] = {
    " Beat 4 ∙∙∙∙ ", " Beat 1 ■∙∙∙ ", " Beat 1 ∙∙∙∙ ", " Beat 2 ∙■∙∙ ",
    " Beat 2 ∙∙∙∙ ", " Beat 3 ∙∙■∙ ", " Beat 3 ∙∙∙∙ ", " Beat 4 ∙∙∙■ ",
};

// Foreground of the k-th block of a bar (k from 1), always on black:
//   k 1-3 blue, 4-6 light blue, 7-8 light cyan, 9 and up white.
int barColour(int k) {
  if (k <= 3) return Colour::Blue;
  if (k <= 6) return Colour::LightBlue;
  if (k <= 8) return Colour::LightCyan;
  return Colour::White;
}

// c counts from 0, as in the show methods; decayBars() and scrollHistory() count n from 1, so
// channel c is their n = c + 1.
int channelRow(int c) { return c + channelRowOffset; }

// The level a velocity gives a bar, 0-13 for velocities 0-127.
std::int16_t barLevelOf(int velocity) {
  // Rounded to the nearest level: velocity 64 gives 6.4 and so 6, 127 gives 12.7 and so 13.
  return toInt16(static_cast<double>(velocity) / 10.0, "a bar level");
}

// Drops the first character and appends the newest at the end, keeping 21 characters.
void shiftIn(std::string& history, std::string_view newest) {
  // The history must not be empty, or substr(1) throws. The length holds only if `newest` is a
  // single byte, so callers pass CP437 bytes and not UTF-8.
  history = history.substr(1) + std::string(newest);
}

// Takes off spaces only, at both ends; a text of nothing but spaces gives an empty string.
std::string trimmedSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Draws, then gives the cursor and colours back: the channel-prefix and SMPTE notices are
// written wherever the last drawing left them.
template <typename Draw>
void drawKeepingCursor(Console& console, Draw draw) {
  // Only the cursor, its pending wrap and the colours are taken back from this copy; the drawn
  // text stays.
  const Console saved = console;
  draw();
  console.row = saved.row;
  console.column = saved.column;
  console.wrapPending = saved.wrapPending;
  console.fg = saved.fg;
  console.bg = saved.bg;
}

// The text cut or padded with spaces to the width of its field.
std::string fitted(std::string_view text, std::size_t width) {
  // Width is counted in bytes, one to a column in CP437. The padding wipes what a longer earlier
  // text left in the field.
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// A notice of two lines over the tempo notice's place, covering all of it.
void showNotice(Console& console, std::string_view line, std::string_view detail) {
  drawKeepingCursor(console, [&] {
    consoleSetColors(console, Colour::White, Colour::Black);
    consoleLocate(console, noticeRow, noticeColumn);
    // 17 is the length of " Speed change to ", which showTempoChange() writes, so a shorter notice
    // leaves no end of it showing.
    consoleWrite(console, fitted(line, 17));
    consoleLocate(console, noticeRow + 1, noticeDetailColumn);
    consoleWrite(console, fitted(detail, 9));
  });
}

// The status row's blank stretch, where the position or the listening source stands.
void showStatusText(Console& console, std::string_view text) {
  drawKeepingCursor(console, [&] {
    consoleSetColors(console, Colour::Black, Colour::Blue);
    consoleLocate(console, statusRow, positionColumn);
    consoleWrite(console, fitted(text, positionWidth));
  });
}

}  // namespace

// Draws from the cursor onwards and sets only the foreground, so the caller chooses the background
// first. A count of zero or below draws nothing.
void LiveDisplay::drawBlocks(int count) {
  static const std::string block = cp437("■");
  for (int k = 1; k <= count; ++k) {
    setForeground(console_, barColour(k));
    consoleWrite(console_, block);
  }
}

void LiveDisplay::drawBeat() {
  const Display& d = state;
  const double quarters = static_cast<double>(d.songTicks) / timing_.division;
  // With a division of 96, tick 120 is 1.25 quarters: 1.25 x 2 + 0.5 = 3, the label of beat 2 with
  // its square.
  const std::int32_t b = toInt32(quarters * 2 + 0.5, "the beat") % 8;
  // Measures are four quarters long whatever the time signature, and count from 0: quarter 5 gives
  // 5 / 4 - 0.5 = 0.75, rounded to 1.
  const std::int16_t m = toInt16(quarters / 4 + 0.5 - 1, "the measure");
  consoleLocate(console_, keyHelpRow, beatColumn);
  setColors(console_, Colour::Black, Colour::LightGrey);
  static const std::array<std::string, 8> labels = [] {
    std::array<std::string, 8> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = cp437(beatLabels[i]);
    return bytes;
  }();
  consoleWrite(console_, labels[static_cast<std::size_t>(b)]);
  consoleWrite(console_, "Measure");
  consoleWriteNumber(console_, m);
}

void LiveDisplay::decayBars() {
  Display& d = state;
  static const std::string dots = cp437("············");
  for (int n = 1; n <= 16; ++n) {
    std::int16_t& level = d.barLevel[static_cast<std::size_t>(n)];
    if (level > 0) --level;
    consoleLocate(console_, n + 5, barColumn);
    setColors(console_, Colour::DarkGrey, Colour::Black);
    // The dots cover the whole bar before the blocks go over them; this is what removes the blocks
    // that showNoteOn() leaves from a longer bar.
    consoleWriteLine(console_, dots);
    consoleLocate(console_, n + 5, barColumn);
    setColors(console_, Colour::Blue, Colour::Black);
    drawBlocks(level);
    setColors(console_, Colour::LightGrey, Colour::Blue);
  }
}

void LiveDisplay::scrollHistory() {
  Display& d = state;
  static const std::string mark = cp437("█");
  static const std::string line = cp437("─");
  for (int n = 1; n <= 16; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // A bar that has not yet decayed to 0 still counts as activity, so a short note leaves a trace
    // even if it ended between two scrolls.
    const bool active = channels_.level(n - 1) > 0 || d.barLevel[i] > 0;
    shiftIn(d.trackHistory[i], active ? mark : " ");
    consoleLocate(console_, n + 5, historyColumn);
    setColors(console_, n % 2 == 0 ? Colour::Blue : Colour::LightBlue, Colour::LightGrey);
    consoleWriteLine(console_, d.trackHistory[i]);
  }
  // Entry 0 is the separator row. A marker set since the last scroll stands in its last character
  // and first becomes visible here, already one place to the left.
  shiftIn(d.trackHistory[0], line);
  consoleLocate(console_, separatorRow, historyColumn);
  setColors(console_, Colour::Black, Colour::LightGrey);
  consoleWriteLine(console_, d.trackHistory[0]);
  setColors(console_, Colour::LightGrey, Colour::Black);
  // The history has just drawn over the notice's place.
  if (d.heldNotice) showNotice(console_, d.heldNotice->line, "");
}

void LiveDisplay::refreshTimeline(float deltaTicks) {
  Display& d = state;
  d.songTicks += deltaTicks;
  if (deltaTicks > 0) drawBeat();
  // The mark moves to the present tick, not on by 10, so a long delta causes one decay only: from
  // tick 0, a delta of 95 lowers each bar once. A delta of exactly 10 causes none. Bars decay
  // before the history scrolls, which therefore sees the lowered levels.
  if (d.songTicks > d.lastBarTick + barDecayTicks) {
    d.lastBarTick = d.songTicks;
    decayBars();
  }
  if (d.songTicks > d.lastHistoryTick + historyScrollTicks) {
    d.lastHistoryTick = d.songTicks;
    scrollHistory();
  }
}

void LiveDisplay::advanceSongPosition(double deltaSeconds, std::optional<double> lengthSeconds,
                                      bool live, std::optional<double> playedSeconds) {
  Display& d = state;
  d.songSeconds += deltaSeconds;
  // The time is added up even when nothing is shown.
  if (!live) return;
  const double shown = playedSeconds.value_or(d.songSeconds);
  const auto second = static_cast<std::int64_t>(std::floor(shown));
  // Compares for a difference and not for a later second, so a position that jumps back is drawn
  // too.
  if (second == d.shownSecond) return;
  d.shownSecond = second;
  showSongPosition(console_, shown, lengthSeconds, d.songOfList);
}

// A velocity of 0 leaves the bar and the voice count alone but still draws the note mark.
void LiveDisplay::showNoteOn(int c, int velocity) {
  Console& con = console_;
  if (velocity > 0) {
    setColors(con, Colour::Black, Colour::LightGrey);
    consoleLocate(con, keyHelpRow, voicesColumn);
    consoleWrite(con, " Voices:");
    consoleWriteNumber(con, channels_.voiceCount());
    consoleWrite(con, " ");
    std::int16_t& level = state.barLevel[static_cast<std::size_t>(c + 1)];
    level = barLevelOf(velocity);
    // The bar is not cleared: blocks of a longer earlier bar stay until the next decay.
    consoleLocate(con, channelRow(c), barColumn);
    setColors(con, Colour::Blue, Colour::Black);
    // One block fewer than the level, because decayBars() lowers the level before it draws:
    // velocity 100 gives level 10 and 9 blocks, and the first decay draws 9 again. Level 0 asks
    // for -1 blocks and draws none.
    drawBlocks(level - 1);
  }
  setColors(con, Colour::LightCyan, Colour::LightGrey);
  consoleLocate(con, channelRow(c), noteMarkColumn);
  static const std::string noteMark = cp437("♫");
  consoleWriteLine(con, noteMark);
  setColors(con, Colour::Black, Colour::LightGrey);
}

// Only the note mark goes; the bar is left to sink by its decay.
void LiveDisplay::showNoteOff(int c) {
  setColors(console_, Colour::Black, Colour::LightGrey);
  consoleLocate(console_, channelRow(c), noteMarkColumn);
  consoleWriteLine(console_, " ");
}

void LiveDisplay::showProgramChange(int c, int program) {
  // A program byte above 127 names no instrument: the channel row stays as it was.
  if (program < 0 || program > 127) return;
  Console& con = console_;
  const int row = channelRow(c);
  consoleLocate(con, row, 1);
  setColors(con, Colour::Black, Colour::LightGrey);
  // The template has to come first: it is written from column 1, and the number and names go over
  // it.
  consoleWrite(con, programRowTemplate());
  setColors(con, Colour::Blue, Colour::LightGrey);
  consoleLocate(con, row, nameColumn);
  if (c != drumChannelIndex) {
    // A name longer than any of the built-in table's is cut to that length, so that it reaches
    // no further into the VOLUME column than the longest built-in one does.
    consoleWrite(con, instrumentName(instruments_, program).substr(0, builtInNameWidth()) + " ");
  } else {
    consoleWrite(con, "General MIDI Drumset");
  }
  consoleLocate(con, row, 1);
  setColors(con, Colour::Black, Colour::LightGrey);
  consoleWriteNumber(con, c + 1);
  setColors(con, Colour::DarkGrey, Colour::LightGrey);
  consoleLocate(con, row, fmNameColumn);
  // The FM name follows the record channels_ holds for this channel now, not `program`, so the
  // channel state must be up to date before the call.
  consoleWriteLine(con, fmInstrumentName(bank_, channels_.fmInstrument(c)));
  setColors(con, Colour::Black, Colour::LightGrey);
  // Changes the stored string only. A second marker before the next scroll replaces this one.
  markSeparatorHistory('V');
}

std::optional<std::string> LiveDisplay::showLyricText(const std::string& lyric) {
  if (lyric.empty()) return std::nullopt;
  Console& con = console_;
  Display& d = state;
  std::string text = lyric;
  consoleLocate(con, lyricsRow, 1);
  // A leading slash or backslash starts a new line: the row is blanked, writing returns to column
  // 1 and a space takes the sign's place. "/Hello " is drawn as " Hello " and returned as "Hello".
  if (text[0] == '/' || text[0] == '\\') {
    setColors(con, Colour::Black, Colour::Black);
    consoleWrite(con, std::string(Console::Columns, ' '));
    d.lyricColumn = 1;
    text = " " + text.substr(1);
  }
  std::string pending = trimmedSpaces(text);
  consoleLocate(con, lyricsRow, d.lyricColumn);
  setColors(con, Colour::White, Colour::Blue);
  consoleWrite(con, text);
  // Read back from the console, so that the next syllable continues where this one ended.
  d.lyricColumn = static_cast<std::int16_t>(consoleCursorColumn(con));
  consoleLocate(con, keyHelpRow, 1);
  setColors(con, Colour::Black, Colour::LightGrey);
  consoleWrite(con, keyHelpText());
  return pending;
}

void LiveDisplay::writeWholeBpm(float bpm) {
  // Rounded down, not to the nearest: 119.9 shows as 119.
  consoleWriteNumber(console_, std::floor(bpm));
  consoleWrite(console_, "bpm ");
}

void LiveDisplay::showTempoChange(float bpm) {
  releaseNotice();  // the tempo notice takes the place
  Console& con = console_;
  consoleLocate(con, 12, 56);
  setColors(con, Colour::White, Colour::Black);
  consoleWrite(con, " Speed change to ");
  consoleLocate(con, 13, 60);
  setColors(con, Colour::White, Colour::Black);
  writeWholeBpm(bpm);
  markSeparatorHistory('S');
  consoleLocate(con, statusRow, 1);
  setColors(con, Colour::White, Colour::Blue);
  writeWholeBpm(bpm);
}

void LiveDisplay::showSmpteOffset(const std::string& payload) {
  if (payload.size() < 2) fatal("an SMPTE offset event has fewer than 2 bytes");
  Console& con = console_;
  consoleWrite(con, "SMPTE Offset    : ");
  // Through unsigned char, since a byte above 127 could otherwise print as a negative number: 200
  // as -56.
  consoleWriteNumber(con, static_cast<unsigned char>(payload[0]));
  consoleWrite(con, " ");
  consoleWriteNumber(con, static_cast<unsigned char>(payload[1]));
  consoleLineEnd(con);
}

void LiveDisplay::showChannelPrefix() { consoleWriteLine(console_, "MIDI ch. Prefix.. "); }

void LiveDisplay::showEndOfTrack() {
  // Without this, a later scroll would draw the held notice onto the cleared screen.
  releaseNotice();
  setColors(console_, Colour::LightGrey, Colour::Black);
  consoleClear(console_);
}

// With several chips the voice is shown as chip:voice ("2:14"), in the same five columns.
void LiveDisplay::showFmVoice(int c, std::optional<int> chip, int voice, const std::string& drumName) {
  Console& con = console_;
  setColors(con, Colour::DarkGrey, Colour::LightGrey);
  if (c == drumChannelIndex) {
    consoleLocate(con, channelRow(c), fmNameColumn);
    consoleWriteLine(con, drumName);
  }
  consoleLocate(con, channelRow(c), fmVoiceColumn);
  if (chip) {
    std::string text = std::to_string(*chip) + ":" + std::to_string(voice);
    // Padded up to the history column, so "2:14" also wipes the last digit of an earlier "2:114"
    // or "12:14".
    text.resize(historyColumn - fmVoiceColumn, ' ');
    consoleWrite(con, text);
  } else {
    consoleWriteNumber(con, voice);
  }
  consoleLineEnd(con);
}

void showPausedNotice(Console& console) { showNotice(console, " Playback PAUSED", " [Space]"); }

namespace {

std::string speedNoticeLine(std::int32_t percent) { return " Speed " + std::to_string(percent) + " %"; }

}  // namespace

void LiveDisplay::showHeldSpeedNotice(std::int32_t percent, double now) {
  // A further key replaces the line and starts the time anew: at 10 seconds it is held until 12.
  // Releasing it erases nothing; the next scroll draws over it.
  state.heldNotice = HeldNotice{speedNoticeLine(percent), now + speedNoticeSeconds};
  showNotice(console_, state.heldNotice->line, "");
}

void showSpeedNotice(Console& console, std::int32_t percent) {
  showNotice(console, speedNoticeLine(percent), "");
}

void showListening(Console& console, const ListeningStatus& status) {
  // The field has a fixed width, so a long source name pushes the later parts, the count of lost
  // messages first, out of view.
  std::string text = " listening on " + status.source;
  if (status.seconds) text += "  " + minutesAndSeconds(*status.seconds);
  if (status.muted) text += "  MUTED";
  if (status.dropped > 0) text += "  " + std::to_string(status.dropped) + " lost";
  showStatusText(console, text);
}

void showSongPosition(Console& console, double seconds, std::optional<double> lengthSeconds,
                      const std::string& songOfList) {
  std::string text = " " + minutesAndSeconds(seconds);
  if (lengthSeconds) text += " / " + minutesAndSeconds(*lengthSeconds);
  if (!songOfList.empty()) text += "   " + songOfList;
  showStatusText(console, text);
}

}  // namespace kelvoran
