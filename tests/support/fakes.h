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
// wait running then sees it. Keys in `presses` arrive likewise once `pressClock` reaches their
// time, and then wait (seen by a wait, taken by a poll) ahead of the scripted ones.
struct ScriptedKeyboard : Keyboard {
  struct Press {
    double at;
    int key;
  };
  std::deque<int> keys;
  bool stop = false;
  int polls = 0;
  const FakeClock* escapeClock = nullptr;
  double escapeAt = 0;
  bool timedEscapeWaiting = false;
  const FakeClock* pressClock = nullptr;
  std::deque<Press> presses;  // in order of time
  std::deque<int> waiting;    // pressed and not taken yet
  int poll() override {
    ++polls;
    pressTimedKeys();
    if (stop) return Escape;
    if (!waiting.empty()) {
      const int key = waiting.front();
      waiting.pop_front();
      return key;
    }
    if (keys.empty()) return None;
    const int key = keys.front();
    keys.pop_front();
    if (key == Escape && keys.empty()) timedEscapeWaiting = false;
    return key;
  }
  bool stopRequested() override { return stop; }
  bool endKeyWaiting() override {
    pressTimedKeys();
    for (const int key : waiting) {
      if (endsRun(key)) return true;
    }
    return timedEscapeWaiting;
  }
  bool takeWaitingSpace() override {
    pressTimedKeys();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (*it == Space) {
        waiting.erase(it);
        return true;
      }
    }
    return false;
  }
  void pressTimedKeys();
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

inline void ScriptedKeyboard::pressTimedKeys() {
  while (pressClock != nullptr && !presses.empty() && pressClock->steady >= presses.front().at) {
    waiting.push_back(presses.front().key);
    presses.pop_front();
  }
  if (escapeClock == nullptr || escapeClock->steady < escapeAt) return;
  keys.push_back(Escape);
  timedEscapeWaiting = true;
  escapeClock = nullptr;
}

}  // namespace kelvoran::test
