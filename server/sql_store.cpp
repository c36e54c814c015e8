#include "server/sql_store.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace server::sql {

namespace {

constexpr Board kBoards[] = {Board::All, Board::Week, Board::Day};

// The boards as the bests table keys them.
int64_t BoardKey(Board board) {
  switch (board) {
    case Board::All: return 0;
    case Board::Week: return 1;
    case Board::Day: return 2;
  }
  return -1;
}

// The rounds of the board `board` that holds a round of `when_ms`: the
// board's start (its key in bests) and the times [from, until) it covers.
struct Period {
  int64_t since = 0;
  int64_t from = 0;
  int64_t until = 0;
};

Period PeriodOf(Board board, int64_t when_ms) {
  constexpr int64_t kDayMs = 86'400'000;
  const int64_t since = BoardStart(board, when_ms);
  switch (board) {
    case Board::All: return {since, INT64_MIN, INT64_MAX};
    case Board::Week: return {since, since, since + 7 * kDayMs};
    case Board::Day: return {since, since, since + kDayMs};
  }
  return {};
}

// The ranked rounds are in rounds; bests holds each player's line on each
// board: the best round of the player that the board (its key and start)
// covers. Every write keeps it in step in the same transaction, so a board
// is a walk of one index, and a rank counts players, not their rounds.
//
// A round replaces a player's line when it is better: a higher score, or
// the same score earlier (and of two at the same millisecond, the one
// ranked first). Servers that add rounds of one player at once both go
// through this, and the better round stays whatever their order.
const std::string kIfBetter =
    " ON CONFLICT (board, since_ms, player) DO UPDATE"
    " SET round = excluded.round, score = excluded.score, when_ms = excluded.when_ms"
    " WHERE excluded.score > bests.score OR (excluded.score = bests.score"
    " AND (excluded.when_ms < bests.when_ms OR (excluded.when_ms = bests.when_ms AND excluded.round < bests.round)))";

const std::string kAddRound =
    "INSERT INTO rounds (ticket, player, name, score, best_combo, chains, when_ms, replay)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id";

// $1 board, $2 its start, $3 player, $4 round, $5 score, $6 when_ms.
const std::string kKeepBest =
    "INSERT INTO bests (board, since_ms, player, round, score, when_ms) VALUES ($1, $2, $3, $4, $5, $6)" + kIfBetter;

// A hidden player's lines stay in bests; the boards leave them out. So a
// round added while its player is being hidden, on another server, cannot
// slip onto a board.
const std::string kShown = " AND NOT EXISTS (SELECT 1 FROM hidden_players h WHERE h.player = b.player)";

// The lines of a board ($1 key, $2 start) with their rounds.
const std::string kLines =
    "SELECT r.id, r.player, r.name, r.score, r.best_combo, r.chains, r.when_ms"
    " FROM bests b JOIN rounds r ON r.id = b.round WHERE b.board = $1 AND b.since_ms = $2" +
    kShown;

// A board's order, best first, and the reverse for walking up from a line.
const std::string kBestFirst = " ORDER BY b.score DESC, b.when_ms, b.round";
const std::string kWorstFirst = " ORDER BY b.score, b.when_ms DESC, b.round DESC";

// Lines before and after a line ($3 score, $4 when_ms, $5 round) in a
// board's order. The bare bound on the score lets the index start the walk
// at the line instead of at an end.
const std::string kBefore =
    " AND b.score >= $3 AND (b.score > $3 OR (b.score = $3"
    " AND (b.when_ms < $4 OR (b.when_ms = $4 AND b.round < $5))))";
const std::string kAfter =
    " AND b.score <= $3 AND (b.score < $3 OR (b.score = $3"
    " AND (b.when_ms > $4 OR (b.when_ms = $4 AND b.round > $5))))";

// $3 how many lines.
const std::string kTop = kLines + kBestFirst + " LIMIT $3";
// $3 the player.
const std::string kLineOf = kLines + " AND b.player = $3";
// $3-$5 the line they are next to, $6 how many.
const std::string kLinesAbove = kLines + kBefore + kWorstFirst + " LIMIT $6";
const std::string kLinesBelow = kLines + kAfter + kBestFirst + " LIMIT $6";

// How many shown lines of a board (`board`, a condition on b) meet
// `condition`: all of them less the hidden players', which are few. A
// NOT EXISTS for each line would cost more than the count itself. The
// CROSS JOIN makes SQLite go from the few hidden players to their lines,
// not the other way round.
std::string CountShown(const std::string& board, const std::string& condition) {
  return "((SELECT COUNT(*) FROM bests b WHERE " + board + condition +
         ") - (SELECT COUNT(*) FROM hidden_players h CROSS JOIN bests b WHERE b.player = h.player AND " + board +
         condition + "))";
}

// For a line ($3-$5) of a board ($1, $2): how many players score more,
// and how many come before it.
const std::string kPlayersBefore = "SELECT " + CountShown("b.board = $1 AND b.since_ms = $2", " AND b.score > $3") +
                                   ", " + CountShown("b.board = $1 AND b.since_ms = $2", kBefore);

// How many other players' lines on a board ($N its start) score more than
// round t.
std::string PlayersAbove(Board board, int parameter) {
  return CountShown("b.board = " + std::to_string(BoardKey(board)) + " AND b.since_ms = $" + std::to_string(parameter),
                    " AND b.score > t.score AND b.player <> t.player");
}

// The round's ($1) time, and the players above it on each board as of now
// ($2 All's start, $3 the week's, $4 the day's).
const std::string kRankOf = "SELECT t.when_ms, " + PlayersAbove(Board::All, 2) + ", " +
                            PlayersAbove(Board::Week, 3) + ", " + PlayersAbove(Board::Day, 4) +
                            " FROM rounds t WHERE t.id = $1";

const std::string kReplay =
    "SELECT r.replay FROM rounds r WHERE r.id = $1 AND NOT r.hidden"
    " AND NOT EXISTS (SELECT 1 FROM hidden_players h WHERE h.player = r.player)";

const std::string kHidePlayer =
    "INSERT INTO hidden_players (player) VALUES ($1) ON CONFLICT (player) DO NOTHING RETURNING player";
const std::string kPlayerShows = "SELECT 1 FROM rounds WHERE player = $1 AND NOT hidden LIMIT 1";

// A round of a hidden player does not show already: nothing to hide.
const std::string kHideRound =
    "UPDATE rounds SET hidden = TRUE WHERE id = $1 AND NOT hidden"
    " AND NOT EXISTS (SELECT 1 FROM hidden_players h WHERE h.player = rounds.player) RETURNING player, when_ms";
// The lines the hidden round ($1) held.
const std::string kDropLines = "DELETE FROM bests WHERE round = $1 RETURNING board";
// The player's ($3) next best round on a board ($1, $2) of the times
// [$4, $5) takes the line, if there is one.
const std::string kRefillLine =
    "INSERT INTO bests (board, since_ms, player, round, score, when_ms)"
    " SELECT $1, $2, r.player, r.id, r.score, r.when_ms FROM rounds r"
    " WHERE r.player = $3 AND NOT r.hidden AND r.when_ms >= $4 AND r.when_ms < $5"
    " ORDER BY r.score DESC, r.when_ms, r.id LIMIT 1" +
    kIfBetter;

const char* BoardName(Board board) {
  switch (board) {
    case Board::All: return "all-time";
    case Board::Week: return "week's";
    case Board::Day: return "day's";
  }
  return "unknown";
}

BoardEntry LineOf(const Row& row) {
  BoardEntry line;
  line.id = IntAt(row, 0);
  line.player = TextAt(row, 1);
  line.name = TextAt(row, 2);
  // The three were int32_t when added; the columns hold nothing wider.
  line.score = static_cast<int32_t>(IntAt(row, 3));
  line.combo = static_cast<int32_t>(IntAt(row, 4));
  line.chain = static_cast<int32_t>(IntAt(row, 5));
  line.when_ms = IntAt(row, 6);
  return line;
}

// Ranks consecutive lines of a board, given the first line's rank and its
// place in the board's order (1 for the best). No other player sits between
// two of them, so a line that scores less than the one above it has every
// line above it scoring more: its rank is its place.
void RankLines(std::vector<BoardEntry>& lines, int64_t first_rank, int64_t first_place) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      lines[i].rank = first_rank;
    } else if (lines[i].score == lines[i - 1].score) {
      lines[i].rank = lines[i - 1].rank;
    } else {
      lines[i].rank = first_place + static_cast<int64_t>(i);
    }
  }
}

// Ends a transaction it began: committed when asked, else rolled back.
class Transaction {
 public:
  Transaction(Connection& connection, Access access) : connection_(connection) { connection_.Begin(access); }
  ~Transaction() {
    if (!ended_) connection_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    connection_.Commit();
    ended_ = true;
  }

 private:
  Connection& connection_;
  bool ended_ = false;
};

class SqlStore final : public ScoreStore {
 public:
  explicit SqlStore(std::unique_ptr<Connection> connection) : db_(std::move(connection)) {}

  int64_t Add(const NewScore& score) override {
    return Call("cannot rank the round", [&] {
      Transaction transaction(*db_, Access::Write);
      int64_t id = 0;
      try {
        const auto rows = db_->Run(kAddRound, {score.ticket, score.player, score.name, int64_t{score.score},
                                               int64_t{score.best_combo}, int64_t{score.chains}, score.when_ms,
                                               Bytes{score.replay}});
        if (rows.size() != 1) throw DatabaseError(DatabaseError::Kind::Unavailable, "no id came back");
        id = IntAt(rows[0], 0);
      } catch (const DatabaseError& error) {
        if (error.kind() != DatabaseError::Kind::UniqueViolation) throw;
        throw TicketUsed(db_->Where() + ": ticket " + score.ticket + " ranked a round already");
      }
      for (const Board board : kBoards) {
        db_->Run(kKeepBest, {BoardKey(board), PeriodOf(board, score.when_ms).since, score.player, id,
                             int64_t{score.score}, score.when_ms});
      }
      transaction.Commit();
      return id;
    });
  }

  Ranks RankOf(int64_t id, int64_t now_ms) override {
    return Call("cannot rank round " + std::to_string(id), [&] {
      const int64_t all = BoardStart(Board::All, now_ms);
      const int64_t week = BoardStart(Board::Week, now_ms);
      const int64_t day = BoardStart(Board::Day, now_ms);
      const auto rows = db_->Run(kRankOf, {id, all, week, day});
      Ranks ranks;
      if (rows.empty()) return ranks;
      const int64_t when_ms = IntAt(rows[0], 0);
      // A round is on the board of now when the board that holds it is now's.
      ranks.all = PeriodOf(Board::All, when_ms).since == all ? 1 + IntAt(rows[0], 1) : 0;
      ranks.week = PeriodOf(Board::Week, when_ms).since == week ? 1 + IntAt(rows[0], 2) : 0;
      ranks.day = PeriodOf(Board::Day, when_ms).since == day ? 1 + IntAt(rows[0], 3) : 0;
      return ranks;
    });
  }

  std::vector<BoardEntry> Top(Board board, int64_t now_ms, int n) override {
    return Call(std::string("cannot read the ") + BoardName(board) + " board", [&] {
      std::vector<BoardEntry> lines;
      if (n <= 0) return lines;
      for (const Row& row : db_->Run(kTop, {BoardKey(board), BoardStart(board, now_ms), int64_t{n}})) {
        lines.push_back(LineOf(row));
      }
      RankLines(lines, 1, 1);
      return lines;
    });
  }

  std::vector<BoardEntry> Around(Board board, int64_t now_ms, const std::string& player, int n) override {
    return Call(std::string("cannot read the ") + BoardName(board) + " board", [&] {
      const int64_t key = BoardKey(board);
      const int64_t start = BoardStart(board, now_ms);
      const int64_t count = std::max(n, 0);
      // Four reads of one board: they must see it as it was at one moment.
      Transaction transaction(*db_, Access::Read);
      std::vector<BoardEntry> lines;
      const auto mine = db_->Run(kLineOf, {key, start, std::string_view(player)});
      if (mine.empty()) return lines;
      const BoardEntry own = LineOf(mine[0]);
      const std::vector<Param> next_to = {key, start, int64_t{own.score}, own.when_ms, own.id, count};
      const auto above = db_->Run(kLinesAbove, next_to);
      for (auto row = above.rbegin(); row != above.rend(); ++row) lines.push_back(LineOf(*row));
      lines.push_back(own);
      for (const Row& row : db_->Run(kLinesBelow, next_to)) lines.push_back(LineOf(row));

      const BoardEntry& first = lines.front();
      const auto before = db_->Run(kPlayersBefore, {key, start, int64_t{first.score}, first.when_ms, first.id});
      if (before.size() != 1) throw DatabaseError(DatabaseError::Kind::Unavailable, "no count came back");
      RankLines(lines, 1 + IntAt(before[0], 0), 1 + IntAt(before[0], 1));
      transaction.Commit();
      return lines;
    });
  }

  std::optional<std::string> Replay(int64_t id) override {
    return Call("cannot read the replay of round " + std::to_string(id), [&] {
      const auto rows = db_->Run(kReplay, {id});
      if (rows.empty()) return std::optional<std::string>();
      return std::optional<std::string>(TextAt(rows[0], 0));
    });
  }

  bool HidePlayer(const std::string& player) override {
    return Call("cannot hide player " + player, [&] {
      Transaction transaction(*db_, Access::Write);
      const bool newly_hidden = !db_->Run(kHidePlayer, {std::string_view(player)}).empty();
      const bool showed = newly_hidden && !db_->Run(kPlayerShows, {std::string_view(player)}).empty();
      transaction.Commit();
      return showed;
    });
  }

  bool HideScore(int64_t id) override {
    return Call("cannot hide round " + std::to_string(id), [&] {
      Transaction transaction(*db_, Access::Write);
      const auto hidden = db_->Run(kHideRound, {id});
      if (hidden.empty()) return false;
      const std::string player = TextAt(hidden[0], 0);
      const int64_t when_ms = IntAt(hidden[0], 1);
      // The lines the round held go to the player's next best rounds.
      for (const Row& line : db_->Run(kDropLines, {id})) {
        const int64_t key = IntAt(line, 0);
        for (const Board board : kBoards) {
          if (BoardKey(board) != key) continue;
          const Period period = PeriodOf(board, when_ms);
          db_->Run(kRefillLine, {key, period.since, std::string_view(player), period.from, period.until});
        }
      }
      transaction.Commit();
      return true;
    });
  }

 private:
  // Runs one call of the store on its connection, one at a time; a failure
  // of the database becomes StoreUnavailable naming the database, the call
  // and the database's reason.
  template <typename Body>
  std::invoke_result_t<Body&> Call(const std::string& what, Body&& body) {
    std::lock_guard lock(mutex_);
    try {
      db_->MakeReady();
      return body();
    } catch (const DatabaseError& error) {
      throw StoreUnavailable(db_->Where() + ": " + what + ": " + error.what());
    }
  }

  std::mutex mutex_;
  std::unique_ptr<Connection> db_;  // used only under mutex_
};

}  // namespace

std::unique_ptr<ScoreStore> MakeStore(std::unique_ptr<Connection> connection) {
  return std::make_unique<SqlStore>(std::move(connection));
}

int64_t IntAt(const Row& row, std::size_t column) {
  if (column >= row.size() || !std::holds_alternative<int64_t>(row[column])) {
    throw DatabaseError(DatabaseError::Kind::Unavailable,
                        "column " + std::to_string(column) + " of a result is not an integer");
  }
  return std::get<int64_t>(row[column]);
}

std::string TextAt(const Row& row, std::size_t column) {
  if (column >= row.size() || !std::holds_alternative<std::string>(row[column])) {
    throw DatabaseError(DatabaseError::Kind::Unavailable,
                        "column " + std::to_string(column) + " of a result is not text");
  }
  return std::get<std::string>(row[column]);
}

std::string OneLine(std::string_view message) {
  std::string line;
  bool space = false;
  for (const char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = true;
      continue;
    }
    if (space && !line.empty()) line += ' ';
    space = false;
    line += c;
  }
  return line;
}

}  // namespace server::sql
