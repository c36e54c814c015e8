#pragma once
// Runs a piece of a test in a child process, for what the test process
// itself must not do: wait on something that may hang (a read from a pipe),
// act as another user (permissions do not stop root, as whom the tests run
// in CI), or run short of memory. The child sends back one text: what its
// body returned, or the message of what it raised.
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace support {

struct User {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user "nobody", when this process may act as it (it runs
// as root); otherwise nothing, and the test skips.
inline std::optional<User> UnprivilegedUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

// Whether an address-space limit can be set: AddressSanitizer reserves
// terabytes of address space for itself and cannot run under one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

struct ChildOptions {
  std::optional<User> user;             // act as this user
  std::optional<size_t> memory_margin;  // bytes of address space beyond what is in use at the start
  std::chrono::milliseconds time_limit{10000};
};

struct ChildOutcome {
  bool finished = false;  // false: still running at the time limit, and killed
  std::string text;
};

namespace child_detail {

inline size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

inline void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace child_detail

inline ChildOutcome RunInChild(const std::function<std::string()>& body, const ChildOptions& options = {}) {
  int channel[2];
  if (::pipe(channel) != 0) return {true, "test error: no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    std::string text;
    if (options.user && (::setgroups(0, nullptr) != 0 || ::setgid(options.user->gid) != 0 ||
                         ::setuid(options.user->uid) != 0)) {
      text = "test error: cannot act as another user";
    } else {
      if (options.memory_margin) {
        const rlim_t limit = child_detail::AddressSpaceInUse() + *options.memory_margin;
        const rlimit space{limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
      }
      try {
        text = body();
      } catch (const std::exception& error) {
        text = error.what();
      }
    }
    child_detail::WriteAll(channel[1], text);
    ::_exit(0);  // no exit handlers: they belong to the test process
  }
  ::close(channel[1]);
  ChildOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  pollfd reading{channel[0], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&reading, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[4096];
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      outcome.finished = true;
      break;
    }
    outcome.text.append(buffer, static_cast<size_t>(n));
  }
  ::close(channel[0]);
  if (!outcome.finished) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return outcome;
}

}  // namespace support
