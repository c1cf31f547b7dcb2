// In-memory stand-ins for the platform services.
#pragma once

#include <deque>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen_view.h"

namespace kelvoran::test {

struct FakeClock;

// Gives the scripted keys one per poll, then nothing: each arrives when it is polled. With
// `escapeClock` set, an Escape arrives once that clock's steady time reaches `escapeAt`, so a
// wait running then sees it.
struct ScriptedKeyboard : Keyboard {
  std::deque<int> keys;
  bool stop = false;
  int polls = 0;
  const FakeClock* escapeClock = nullptr;
  double escapeAt = 0;
  bool timedEscapeWaiting = false;
  int poll() override {
    ++polls;
    pressTimedEscape();
    if (stop) return Escape;
    if (keys.empty()) return None;
    const int key = keys.front();
    keys.pop_front();
    if (key == Escape && keys.empty()) timedEscapeWaiting = false;
    return key;
  }
  int stopSignalNumber = 2;  // SIGINT, when `stop` is set
  bool stopRequested() override { return stop; }
  int stopSignal() override { return stop ? stopSignalNumber : 0; }
  bool escapeWaiting() override {
    pressTimedEscape();
    return timedEscapeWaiting;
  }
  void pressTimedEscape();
};

// Steady time moves only when the program sleeps. The time of day comes from `dayTimes` while
// it lasts, otherwise it moves by `tick` at each reading.
struct FakeClock : Clock {
  double steady = 1000.0;
  float dayTime = 43200.0f;
  float tick = 1.0f;  // so the delay calibration finishes after one run
  std::deque<float> dayTimes;
  double slept = 0.0;
  float timeOfDay() override {
    if (!dayTimes.empty()) {
      const float scripted = dayTimes.front();
      dayTimes.pop_front();
      return scripted;
    }
    const float now = dayTime;
    dayTime += tick;
    return now;
  }
  double now() override { return steady; }
  void sleepUntil(double deadline) override {
    if (deadline > steady) {
      slept += deadline - steady;
      steady = deadline;
    }
  }
};

// Counts what the program asked to be shown.
struct RecordingView : ScreenView {
  int shows = 0;
  int finishes = 0;
  void show(const Console&) override { ++shows; }
  void showNow(const Console&) override { ++shows; }
  void finish(const Console&) override { ++finishes; }
};

inline void ScriptedKeyboard::pressTimedEscape() {
  if (escapeClock == nullptr || escapeClock->steady < escapeAt) return;
  keys.push_back(Escape);
  timedEscapeWaiting = true;
  escapeClock = nullptr;
}

}  // namespace kelvoran::test
