/*
 * Works out the UTC moment each board's period begins and picks the database behind the store from
 * how its location starts.
 */
#include "server/score_store.h"

#include <chrono>
#include <string_view>

namespace server {

int64_t BoardStart(Board board, int64_t now_ms) {
  using namespace std::chrono;
  const sys_days today = floor<days>(sys_time<milliseconds>(milliseconds(now_ms)));
  switch (board) {
    case Board::All:
      return 0;
    // Weekday differences wrap modulo 7: a Wednesday goes back 2 days, a Sunday 6, so the week
    // never starts in the future.
    case Board::Week:
      // weekday - weekday counts the days forward from Monday: 0 to 6.
      return duration_cast<milliseconds>((today - (weekday(today) - Monday)).time_since_epoch()).count();
    case Board::Day:
      return duration_cast<milliseconds>(today.time_since_epoch()).count();
  }
  return 0;
}

std::unique_ptr<ScoreStore> OpenStore(const std::string& file_or_url) {
  const std::string_view location = file_or_url;
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
    return OpenPostgresStore(file_or_url);
  }
  return OpenSqliteStore(file_or_url);
}

}  // namespace server
