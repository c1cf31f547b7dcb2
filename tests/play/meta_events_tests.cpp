#include "play/meta_events.h"

#include <gtest/gtest.h>

#include "play/event_step.h"
#include "midi/readers.h"
#include "common/program_end.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr int sentinel = 0x42;

struct Meta : ::testing::Test {
  test::TestRun t;
  // Dispatches one event and returns the byte after it.
  int dispatchOne(Bytes event) {
    event.push_back(sentinel);
    t.fresh();
    kelvoran::Run& p = t.events(event);
    executeEvent(p.events(), p.source->readEvent());
    return readByte(p.midi.file);
  }
};

TEST_F(Meta, TempoEvents) {
  struct Case {
    Bytes event;
    float tempo;
  };
  const Case cases[] = {
      {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 120.0f},
      {{0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B}, 140.00013732910156f},
      {{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, 60.0f},
      {{0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, 96.0f},              // 0 µs: unchanged
      {{0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}, 96.0f},        // other length: skipped
      {{0xFF, 0x51, 0x00}, 96.0f},
  };
  for (const auto& c : cases) {
    Bytes bytes = c.event;
    bytes.push_back(sentinel);
    t.fresh();
    kelvoran::Run& p = t.events(bytes);
    p.timing.tempoBpm = 96;
    executeEvent(p.events(), p.source->readEvent());
    EXPECT_EQ(readByte(p.midi.file), sentinel);
    EXPECT_EQ(p.timing.tempoBpm, c.tempo);
  }
}

TEST_F(Meta, EventsThatAreReadPast) {
  const Bytes cases[] = {
      {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},  // time signature
      {0xFF, 0x58, 0x02, 0x04, 0x02},              // a short one still stays in step
      {0xFF, 0x59, 0x02, 0x00, 0x00},              // key signature
      {0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41},        // sequencer-specific
      {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'},      // track name
      {0xFF, 0x05, 0x02, 'l', 'a'},                // lyric
      {0xFF, 0x00, 0x02, 0x00, 0x01},              // sequence number
      {0xFF, 0x20, 0x01, 0x00},                    // channel prefix
      {0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00},  // SMPTE offset
      {0xFF, 0x54, 0x01, 0x60},                    // a short one does not end the program
      {0xFF, 0x54, 0x00},
      {0xFF, 0x01, 0x00},                          // empty text
  };
  for (const Bytes& event : cases) EXPECT_EQ(dispatchOne(event), sentinel);
}

TEST_F(Meta, EndOfTrackReadsNoLengthAndPlaybackGoesOn) {
  kelvoran::Run& p = t.events({0xFF, 0x2F, 0x00});
  executeEvent(p.events(), p.source->readEvent());
  EXPECT_FALSE(p.midi.file.exhausted());
  eventStep(p.events());  // 00 is a zero delta time; no status byte follows
  EXPECT_TRUE(p.midi.file.exhausted());
}

TEST_F(Meta, TextsLongerThan32767BytesAreFatal) {
  Bytes event = {0xFF, 0x01, 0x82, 0xB8, 0x40};  // 40,000 bytes
  event.resize(event.size() + 40000, 'a');
  kelvoran::Run& p = t.events(event);
  EXPECT_THROW(executeEvent(p.events(), p.source->readEvent()), FatalError);
}

}  // namespace
}  // namespace kelvoran
