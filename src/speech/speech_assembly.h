// Spoken lyrics: a lyric text becomes a file of joined phoneme recordings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_file.h"

namespace kelvoran {

struct Player;

struct Speech {
  std::int16_t speechReady = 0;
  float speechReadPos = 0;
  float speechTargetPos = 0;
  float speechSample = 0;
  std::string speechBuffer;
  ByteReader speechFile;  // the assembled speech, read back by the mixer
};

void assembleSpeech(Player& player);

// The next speech byte at the speech channel's pitch, or nothing (-1).
int nextSpeechByte(Player& player);

}  // namespace kelvoran
