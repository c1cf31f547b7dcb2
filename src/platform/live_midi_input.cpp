/*
 * Sorts the word naming a source into its kind, and carries messages from a receiving thread to
 * the one that takes them. One mutex guards the deque, its byte total, the drop count and the
 * closed flag. A push wakes one waiting popUntil and close wakes them all, yet messages queued
 * before close can still be taken after it.
 */
#include "platform/live_midi_input.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace kelvoran {
namespace {

// A deadline in CLOCK_MONOTONIC seconds as a point of the steady clock, which is the same clock.
std::chrono::steady_clock::time_point steadyPoint(double deadline) {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  const double now = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  const double ahead = deadline > now ? deadline - now : 0.0;
  // Capped at an hour so that a huge or infinite deadline cannot overflow the clock's integer
  // ticks; a longer wait returns early with nothing.
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(std::min(ahead, 3600.0)));
}

// "client:port": digits, a colon, digits.
bool isAddress(const std::string& text) {
  const std::size_t colon = text.find(':');
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  return colon != std::string::npos && digits(0, colon) && digits(colon + 1, text.size());
}

}  // namespace

ListenSource parseListenSource(const std::optional<std::string>& word) {
  using Kind = ListenSource::Kind;
  if (!word || word->empty()) return {Kind::SequencerPort, ""};
  const std::string& text = *word;
  if (text == "jack") return {Kind::Jack, text};
  if (isAddress(text)) return {Kind::Sequencer, text};
  std::error_code error;
  // The address test came first, so a file called 128:0 must be given as ./128:0. The error_code
  // overload keeps exists from throwing.
  if (text == "-" || text.find('/') != std::string::npos || std::filesystem::exists(text, error)) {
    return {Kind::Raw, text};
  }
  return {Kind::Sequencer, text};
}

bool LiveMessageQueue::push(LiveMessage message) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // With a limit of 10 bytes and 8 held, a 3-byte message is dropped while a 2-byte one still
    // fits.
    if (messages_.size() >= maxMessages_ || bytes_ + message.bytes.size() > maxBytes_) {
      ++dropped_;
      return false;
    }
    bytes_ += message.bytes.size();
    messages_.push_back(std::move(message));
  }
  arrived_.notify_one();
  return true;
}

std::optional<LiveMessage> LiveMessageQueue::takeLocked() {
  if (messages_.empty()) return std::nullopt;
  LiveMessage message = std::move(messages_.front());
  messages_.pop_front();
  bytes_ -= message.bytes.size();
  return message;
}

std::optional<LiveMessage> LiveMessageQueue::pop() {
  const std::lock_guard<std::mutex> guard(lock_);
  return takeLocked();
}

std::optional<LiveMessage> LiveMessageQueue::popUntil(double deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is tested before sleeping, so a deadline already past still yields a message
  // that is waiting.
  arrived_.wait_until(guard, steadyPoint(deadline), [&] { return closed_ || !messages_.empty(); });
  return takeLocked();
}

void LiveMessageQueue::close() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
  }
  arrived_.notify_all();
}

void LiveMessageQueue::countDropped(std::uint64_t count) {
  const std::lock_guard<std::mutex> guard(lock_);
  dropped_ += count;
}

std::uint64_t LiveMessageQueue::dropped() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

}  // namespace kelvoran
