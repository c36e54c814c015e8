#include "headless/sim_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/loop/close_request.h"

namespace headless {

namespace {

// Held before a write: a few frame lines.
constexpr size_t kHoldBytes = 64 * 1024;
// A pipe that reports room takes this much in one write without waiting.
constexpr size_t kChunkBytes = PIPE_BUF;
// How long one wait for room lasts before the close flag is looked at again.
constexpr int kWaitMs = 50;

}  // namespace

SimOutputBuffer::~SimOutputBuffer() { Drain(); }

bool SimOutputBuffer::Drain() {
  size_t done = 0;
  while (!gave_up_ && done < held_.size()) {
    pollfd room{fd_, POLLOUT, 0};
    const int ready = ::poll(&room, 1, kWaitMs);
    if (ready < 0 && errno != EINTR) {
      gave_up_ = true;
    } else if (ready > 0) {
      const size_t n = std::min(kChunkBytes, held_.size() - done);
      const ssize_t written = ::write(fd_, held_.data() + done, n);
      if (written > 0) {
        done += static_cast<size_t>(written);
      } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
        gave_up_ = true;
        platform::RequestClose();  // nobody reads the frames: the run ends as closed
      }
    }
    if (ready == 0 && platform::CloseRequestCount() != requests_at_start_) gave_up_ = true;
  }
  held_.clear();
  return !gave_up_;
}

SimOutputBuffer::int_type SimOutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize SimOutputBuffer::xsputn(const char* s, std::streamsize n) {
  if (gave_up_) return n;  // dropped: a failed stream would stop nothing else
  held_.append(s, static_cast<size_t>(n));
  if (held_.size() >= kHoldBytes) Drain();
  return n;
}

int SimOutputBuffer::sync() { return Drain() ? 0 : -1; }

}  // namespace headless
