// One event step: delta time, wait or render, display refresh, one event.
#pragma once

namespace kelvoran {

struct Player;

// What the run does after a step: the next one; the end of the run by Escape, q or a stop
// request (the keys are read before the step, so its delta time stays unread); or the end of
// the file (a read has found no more bytes; the step still completed).
enum class StepResult { Continue, Escape, End };

StepResult eventStep(Player& player);

// Reads one event and executes it.
void dispatchEvent(Player& player);

}  // namespace kelvoran
