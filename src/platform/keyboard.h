// The keyboard: at most one waiting character per poll, never blocking.
#pragma once

namespace kelvoran {

struct Keyboard {
  static constexpr int None = -1;
  static constexpr int Escape = 0x1B;
  static constexpr int Quit = 'q';    // ends the run as Escape does
  static constexpr int Space = ' ';   // pauses and resumes playback

  // A key that ends a wait as Escape and q do, for the run to read: "n" in a list of songs.
  int nextSongKey = None;

  virtual ~Keyboard() = default;
  // One waiting character, or None. After Ctrl-C or SIGTERM every poll gives Escape, so those
  // end the program the way the Escape key does.
  virtual int poll() = 0;
  // Whether Ctrl-C or SIGTERM has arrived; long waits use it to stop early.
  virtual bool stopRequested() = 0;
  // The signal number of that request (SIGINT, SIGTERM, SIGHUP), 0 while there is none.
  virtual int stopSignal() { return 0; }
  // Whether a key that ends the run (Escape or q) is among the characters waiting, without
  // taking any of them: a wait ends early for it, and the next polls still give every key in
  // order.
  virtual bool endKeyWaiting() = 0;
  // Takes the first Space waiting among the characters, if there is one, and says so; every
  // other character stays waiting in its order. A wait pauses there for it.
  virtual bool takeWaitingSpace() = 0;
  // Whether keys can arrive at all (standard input a terminal): a speed key changes the waits
  // that follow, and with them the length of a render paced by them.
  virtual bool canGiveKeys() const { return true; }
};

// Whether a key ends the run.
inline bool endsRun(int key) { return key == Keyboard::Escape || key == Keyboard::Quit; }

// Whether a wait should end before its time: Escape or q pressed, or a stop requested.
inline bool waitInterrupted(Keyboard& keyboard) {
  return keyboard.stopRequested() || keyboard.endKeyWaiting();
}

}  // namespace kelvoran
