// Where things sit on the playing screen, in rows 1-25 and columns 1-80: the one table the
// fixed screen and the live display both draw by.
#pragma once

namespace kelvoran::layout {

// Where the live fields sit on the playing screen (row, column):
//   row c + 6    channel c: name from 5, bar 26-37, note mark 39, FM name 40-47, FM voice 49,
//                history 54-74
//   row 5        the separator's history columns 54-74 carry trackHistory[0]
//   rows 12, 13  tempo notice from columns 56 and 60
//   row 23       lyrics
//   row 24       " Voices:" count from 38, beat label 53-65, "Measure" 66-72, number from 73
//   row 25       tempo field from 1, the song's position and length 11-46
inline constexpr int channelRowOffset = 6;
inline constexpr int nameColumn = 5;
inline constexpr int barColumn = 26;
inline constexpr int noteMarkColumn = 39;
inline constexpr int fmNameColumn = 40;
inline constexpr int fmVoiceColumn = 49;
inline constexpr int historyColumn = 54;
inline constexpr int separatorRow = 5;
inline constexpr int lyricsRow = 23;
inline constexpr int keyHelpRow = 24;
inline constexpr int voicesColumn = 38;
inline constexpr int beatColumn = 53;
inline constexpr int statusRow = 25;
inline constexpr int noticeRow = 12;        // and 13: the tempo notice's place
inline constexpr int noticeColumn = 56;     // 17 columns on row 12
inline constexpr int noticeDetailColumn = 60;  // 9 columns on row 13
inline constexpr int positionColumn = 11;   // to 46: the status row's blank stretch
inline constexpr int positionWidth = 36;
inline constexpr int firstChannelRow = channelRowOffset;  // channel index 0; index 15 is on row 21

}  // namespace kelvoran::layout
