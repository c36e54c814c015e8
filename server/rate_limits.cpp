#include "server/rate_limits.h"

namespace server {

namespace {

constexpr int64_t kMinuteMs = 60'000;

}  // namespace

int64_t RateLimit::Take(const std::string& key, int64_t now_ms) {
  // No limit keeps no windows: nothing to count, nothing to grow.
  if (per_minute_ == 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (now_ms - last_sweep_ms_ >= kMinuteMs) {
    std::erase_if(windows_, [&](const auto& entry) { return now_ms - entry.second.start_ms >= kMinuteMs; });
    last_sweep_ms_ = now_ms;
  }
  Window& window = windows_[key];
  if (now_ms - window.start_ms >= kMinuteMs) window = Window{now_ms, 0};
  if (window.count >= per_minute_) return (window.start_ms + kMinuteMs - now_ms + 999) / 1000;
  ++window.count;
  return 0;
}

}  // namespace server
