/*
 * Plays notes through pcmNoteOn and pcmNoteOff and reads the voice table back directly, with no
 * sound rendered. A slot is free while its frequency is 0, so claiming, freeing and counting
 * voices all rest on that one field. Beside the table, a note-on also updates lastNoteFrequency
 * and, on the speech channel, speechPitch, and both can change or stay independently of whether a
 * slot was claimed.
 */
#include "pcm/pcm_voices.h"

#include <gtest/gtest.h>

#include "common/config.h"

namespace kelvoran {
namespace {

struct PcmVoiceTable : ::testing::Test {
  Config config;
  PcmVoices pcm;
  const std::array<PcmVoice, 513>& slots = pcm.pcmVoices;
  void SetUp() override { config.pcmLevelBase = 100; }
  // Counts slot 0 as well, so a note wrongly put there would show up in the total.
  int sounding() const {
    int n = 0;
    for (const PcmVoice& v : slots) n += v.frequency != 0;
    return n;
  }
};

TEST(NoteFrequency, TwiceThePitch) {
  EXPECT_DOUBLE_EQ(noteFrequency(69), 880);
  EXPECT_DOUBLE_EQ(noteFrequency(57), 440);
  EXPECT_NEAR(noteFrequency(60), 523.2511306, 1e-7);
  EXPECT_NEAR(noteFrequency(0), 16.3515978, 1e-7);
}

TEST_F(PcmVoiceTable, NoteOnFillsTheLowestFreeSlot) {
  EXPECT_EQ(pcm.lastNoteFrequency, 0);
  pcm.pcmVoices[1].phase = 1234;
  pcmNoteOn(pcm, config, 2, 60, 100);
  const PcmVoice& v = slots[1];
  // The slot holds the frequency as a float, while lastNoteFrequency keeps the full double, hence
  // the cast here and none there.
  EXPECT_EQ(v.frequency, static_cast<float>(noteFrequency(60)));
  EXPECT_EQ(v.channel, 2);
  EXPECT_EQ(v.note, 60);
  EXPECT_EQ(v.level, 120);
  EXPECT_EQ(v.fade, 1.0f);
  EXPECT_EQ(v.onset, 0.0f);
  EXPECT_EQ(v.phase, 1234);  // a note-on keeps the phase
  EXPECT_EQ(pcm.lastNoteFrequency, noteFrequency(60));
  EXPECT_EQ(slots[0].frequency, 0);  // slot 0 is never claimed
}

TEST_F(PcmVoiceTable, SoftNotesClaimNoSlotButStartTheMusic) {
  pcmNoteOn(pcm, config, 0, 60, 10);
  EXPECT_EQ(sounding(), 0);
  EXPECT_NEAR(pcm.lastNoteFrequency, 523.2511306, 1e-7);
  pcmNoteOn(pcm, config, 0, 69, 0);
  EXPECT_EQ(pcm.lastNoteFrequency, 880);
  pcmNoteOn(pcm, config, 0, 60, 11);
  EXPECT_EQ(sounding(), 1);
}

TEST_F(PcmVoiceTable, Levels) {
  struct Case {
    int base, velocity, level;
  };
  // Level is the base plus a fifth of the velocity as a whole number: 100 + 127 / 5 gives 125, and
  // -20 + 50 / 5 gives -10.
  const Case cases[] = {{100, 100, 120}, {100, 127, 125}, {100, 12, 102}, {0, 11, 2},
                        {-20, 50, -10}};
  for (const auto& c : cases) {
    config.pcmLevelBase = static_cast<std::int16_t>(c.base);
    pcmNoteOn(pcm, config, 0, 60, c.velocity);
    EXPECT_EQ(slots[1].level, c.level) << c.base << " " << c.velocity;
    pcmNoteOff(pcm, 0, 60);
  }
}

TEST_F(PcmVoiceTable, NoteOffFreesTheFirstSoundingMatch) {
  pcmNoteOn(pcm, config, 0, 60, 100);  // slot 1
  pcmNoteOn(pcm, config, 0, 60, 100);  // slot 2, the same note again
  pcmNoteOn(pcm, config, 1, 60, 100);  // slot 3, another channel
  pcmNoteOff(pcm, 0, 60);
  EXPECT_EQ(slots[1].frequency, 0);
  EXPECT_NE(slots[2].frequency, 0);
  pcmNoteOff(pcm, 0, 60);  // finds the sounding duplicate, not the freed slot 1
  EXPECT_EQ(slots[2].frequency, 0);
  EXPECT_NE(slots[3].frequency, 0);
  EXPECT_EQ(slots[1].level, 120);  // freeing changes nothing but the frequency
  pcmNoteOff(pcm, 5, 61);            // nobody holds it
  EXPECT_EQ(sounding(), 1);
  pcmNoteOn(pcm, config, 0, 62, 100);
  EXPECT_NE(slots[1].frequency, 0);  // the freed slot is the lowest free one again
}

TEST_F(PcmVoiceTable, AFullTableDropsTheNote) {
  // Note i lands in slot i + 1, so 512 notes fill slots 1 to 512. Channel 7 with note 7 first
  // occurs at i = 7, which is why the note-off below frees slot 8.
  for (int i = 0; i < 512; ++i) pcmNoteOn(pcm, config, i % 16, i % 128, 100);
  EXPECT_EQ(sounding(), 512);
  EXPECT_EQ(slots[33].note, 32);  // the 33rd note takes slot 33
  pcmNoteOn(pcm, config, 3, 100, 100);
  EXPECT_EQ(sounding(), 512);
  EXPECT_EQ(pcm.lastNoteFrequency, noteFrequency(100));
  pcmNoteOff(pcm, 7, 7);  // slot 8
  pcmNoteOn(pcm, config, 3, 100, 100);
  EXPECT_EQ(slots[8].note, 100);
}

TEST_F(PcmVoiceTable, SpeechPitchFollowsTheSpeechChannelFolded) {
  config.speechChannel = 1;
  // Notes from 60 to 74 keep their pitch; others move in steps of 13 semitones, not octaves, until
  // they fit. 80 becomes 67 (392 Hz), 0 climbs five steps to 65 (349 Hz), and 127 drops five to 62
  // (294 Hz).
  const std::pair<int, int> cases[] = {{80, 392}, {48, 277}, {75, 294}, {60, 262},
                                       {74, 587}, {65, 349}, {0, 349},  {127, 294}};
  for (const auto& [note, pitch] : cases) {
    pcmNoteOn(pcm, config, 0, note, 100);
    EXPECT_EQ(pcm.speechPitch, pitch) << note;
    EXPECT_EQ(slots[1].note, note);  // the slot keeps the note as received
    pcmNoteOff(pcm, 0, note);
  }
  pcmNoteOn(pcm, config, 0, 60, 100);
  pcmNoteOn(pcm, config, 0, 74, 10);  // too soft
  pcmNoteOn(pcm, config, 1, 74, 100);  // another channel
  EXPECT_EQ(pcm.speechPitch, 262);

  // speechChannel counts from 1 and note-ons from 0, so 0 must match neither channel 0 nor, by
  // wrapping below it, channel 15.
  config.speechChannel = 0;  // no speech channel
  pcmNoteOn(pcm, config, 15, 74, 100);
  pcmNoteOn(pcm, config, 0, 74, 100);
  EXPECT_EQ(pcm.speechPitch, 262);
}

}  // namespace
}  // namespace kelvoran
