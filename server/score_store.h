#pragma once
// Where the scores server keeps its ranked rounds: behind this one small
// interface, an embedded SQLite file by default, or a PostgreSQL database
// that several server processes share. Each call is one short transaction;
// a score is on disk before Add returns. Any thread: an implementation
// serializes what it must.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// The three boards: every ranked round, the week's (from Monday 00:00 UTC)
// and the day's (from 00:00 UTC). A board holds each player's best round.
enum class Board { All, Week, Day };

// A verified round to rank.
struct NewScore {
  std::string ticket;    // the ticket's id; each ticket ranks one round at most
  std::string player;    // the player's random id, as the page keeps it
  std::string name;      // the name shown, 1 to 12 characters, checked already
  int32_t score = 0;
  int32_t best_combo = 0;
  int32_t chains = 0;
  int64_t when_ms = 0;   // when it was ranked, Unix milliseconds
  std::string replay;    // the replay file's bytes
};

// One line of a board.
struct BoardEntry {
  int64_t rank = 0;      // 1 for the best; equal scores share a rank
  std::string name;
  int32_t score = 0;
  int32_t combo = 0;
  int32_t chain = 0;
  int64_t id = 0;        // the round's id, for its replay
  int64_t when_ms = 0;
  std::string player;

  bool operator==(const BoardEntry&) const = default;
};

struct Ranks {
  int64_t all = 0;
  int64_t week = 0;
  int64_t day = 0;

  bool operator==(const Ranks&) const = default;
};

// The database cannot be reached or refused the call (it went away, its
// disk is full, ...); what() says why. The server answers 503 and tries
// again at the next request.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The round's ticket ranked a round already.
class TicketUsed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // Ranks `score` and marks its ticket used, in one transaction that is
  // durable when this returns. Returns the round's id. Throws TicketUsed,
  // StoreUnavailable.
  virtual int64_t Add(const NewScore& score) = 0;

  // Where round `id` ranks on each board as of `now_ms`: 1 + the number of
  // other players whose best on that board scores more. 0 on a board whose
  // time the round is outside of, and on every board for a round there is
  // not. A hidden round ranks against the boards all the same.
  virtual Ranks RankOf(int64_t id, int64_t now_ms) = 0;

  // The best `n` players of `board` as of `now_ms`, each by their best round
  // on it (the earlier of equal rounds), best first; hidden players and
  // rounds are left out.
  virtual std::vector<BoardEntry> Top(Board board, int64_t now_ms, int n) = 0;

  // `player`'s line on `board` with up to `n` lines above and below it;
  // empty when the player has no round there.
  virtual std::vector<BoardEntry> Around(Board board, int64_t now_ms, const std::string& player, int n) = 0;

  // The replay of round `id`; empty when there is none or it is hidden.
  virtual std::optional<std::string> Replay(int64_t id) = 0;

  // The operator's hiding: a player's rounds, or one round, no longer show
  // on any board or as a replay. Returns whether anything was there to hide.
  // A hidden player's later rounds are hidden too; a hidden round's player
  // keeps a line with their next best round.
  virtual bool HidePlayer(const std::string& player) = 0;
  virtual bool HideScore(int64_t id) = 0;
};

// The time a board starts from, as of `now_ms` (Unix milliseconds, UTC):
// 0 for All, the last Monday 00:00 UTC for Week, today's 00:00 UTC for Day.
int64_t BoardStart(Board board, int64_t now_ms);

// An SQLite file, made with its tables when missing. Throws StoreUnavailable
// naming the file when it cannot be opened.
std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& file);

// A PostgreSQL database by its connection URL (postgresql://...), its tables
// made when missing. Throws StoreUnavailable when it cannot be reached; a
// store whose database went away reconnects at its next call.
std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url);

// OpenPostgresStore for a postgres:// or postgresql:// URL, else OpenSqliteStore.
std::unique_ptr<ScoreStore> OpenStore(const std::string& file_or_url);

}  // namespace server
