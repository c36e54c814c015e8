#include "platform/loop/close_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/loop/loop_wait.h"

namespace platform {

namespace {

// SIGHUP comes when the terminal the game was started from closes, SIGQUIT
// from its quit key; each would otherwise end the game without saving.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signals' previous handling, given back when the watch stops.
struct StopSignals {
  struct sigaction previous[std::size(kStopSignals)] = {};
  bool installed[std::size(kStopSignals)] = {};
  struct sigaction previous_pipe = {};  // SIGPIPE's handling before it was ignored
  bool pipe_ignored = false;
};

// The module's state. The stop signals' handler reaches it at any moment, so
// what the handler touches is a lock-free atomic, and the whole is there
// before any code runs.
struct CloseRequestState {
  // What ResetCloseRequestState gives back as a fresh program has it.
  std::atomic<bool> requested{false};
  std::atomic<unsigned> made{0};  // every request made, taken or not

  // What lasts the program's life, which no reset touches. A handler may do
  // next to nothing: it sets the flag and writes a byte into a pipe, and a
  // thread of ours, which sleeps on the pipe, wakes the loop (pushing an SDL
  // event is no call for a handler). The pipe and the thread last as long as
  // the program: a handler may run at any moment, so the pipe is never
  // closed under it. The signals' handling is the program's, installed and
  // given back by the watch.
  std::atomic<int> wake_pipe{-1};  // its write end
  std::once_flag waker_started;
  StopSignals signals;
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "touched by a signal handler");

constinit CloseRequestState g_close;

extern "C" void OnStopSignal(int /*signal*/) {
  const int saved_errno = errno;
  g_close.requested.store(true);
  g_close.made.fetch_add(1);
  const int fd = g_close.wake_pipe.load();
  const char byte = 0;
  if (fd >= 0) {
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void StartWaker() {
  int fds[2];
  // Without the pipe the loop still sees the flag, at its next event or timer.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const int read_end = fds[0];
  ::fcntl(read_end, F_SETFL, 0);  // the waker sleeps in read
  g_close.wake_pipe = fds[1];
  // The program goes on once the waker runs: a thread still starting when
  // the program forks (SDL's message box on X11 does) may leave the child a
  // lock it can never take.
  std::promise<void> starting;
  std::future<void> running = starting.get_future();
  std::thread([read_end, started = std::move(starting)]() mutable {
    started.set_value();
    char byte;
    for (;;) {
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n > 0) {
        WakeLoop();
      } else if (n == 0 || errno != EINTR) {
        return;
      }
    }
  }).detach();
  running.wait();
}

}  // namespace

void RequestClose() {
  g_close.requested.store(true);
  g_close.made.fetch_add(1);
  WakeLoop();
}

bool TakeCloseRequest() { return g_close.requested.exchange(false); }

unsigned CloseRequestCount() { return g_close.made.load(); }

void ResetCloseRequestState() {
  g_close.requested = false;
  g_close.made = 0;
}

void WatchStopSignals() {
  StopSignals& s = g_close.signals;
  std::call_once(g_close.waker_started, StartWaker);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (s.installed[i]) continue;
    struct sigaction current {};
    ::sigaction(kStopSignals[i], nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    s.installed[i] = ::sigaction(kStopSignals[i], &action, &s.previous[i]) == 0;
  }
  // A reader that went away (a closed terminal, a pipe's reader gone) makes
  // a write fail with an error; the signal would end the game unsaved.
  if (!s.pipe_ignored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    s.pipe_ignored = ::sigaction(SIGPIPE, &ignore, &s.previous_pipe) == 0;
  }
}

void StopWatchingStopSignals() {
  StopSignals& s = g_close.signals;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (s.installed[i]) ::sigaction(kStopSignals[i], &s.previous[i], nullptr);
    s.installed[i] = false;
  }
  if (s.pipe_ignored) ::sigaction(SIGPIPE, &s.previous_pipe, nullptr);
  s.pipe_ignored = false;
}

}  // namespace platform
