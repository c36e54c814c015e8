#pragma once
// How often one address or one player may ask: a count per key in windows
// of a minute. Any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimit {
 public:
  // At most `per_minute` requests a key in each minute; 0: no limit.
  explicit RateLimit(int per_minute) : per_minute_(per_minute) {}

  // Counts a request of `key` at `now_ms`. Returns 0 when it may go on,
  // else the seconds until it may try again.
  int64_t Take(const std::string& key, int64_t now_ms);

 private:
  struct Window {
    int64_t start_ms = 0;
    int count = 0;
  };
  const int per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  int64_t last_sweep_ms_ = 0;  // windows long over are forgotten now and then
};

}  // namespace server
