// The scores in one SQLite file: no server and no set-up, the tables made
// at the first start. One connection, which the store's lock serializes;
// other processes may open the same file (WAL lets readers go on beside a
// writer, and a busy writer is waited for a while).
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/score_store.h"
#include "server/sql_store.h"

namespace server {

namespace {

using sql::DatabaseError;

// How long a call waits for another process's write to end before the
// database counts as unavailable.
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rounds ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: replay links name rounds by id
    " ticket TEXT NOT NULL UNIQUE,"
    " player TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " best_combo INTEGER NOT NULL,"
    " chains INTEGER NOT NULL,"
    " when_ms INTEGER NOT NULL,"
    " replay BLOB NOT NULL,"
    " hidden INTEGER NOT NULL DEFAULT FALSE CHECK (hidden IN (FALSE, TRUE)))",
    "CREATE TABLE IF NOT EXISTS hidden_players (player TEXT PRIMARY KEY)",
    // Each player's line on each board: see sql_store.cpp. Its key is the
    // row, stored once, with no rowid beside it.
    "CREATE TABLE IF NOT EXISTS bests ("
    " board INTEGER NOT NULL,"    // 0 all-time, 1 the week's, 2 the day's
    " since_ms INTEGER NOT NULL,"  // the board's start: 0, its Monday, its day
    " player TEXT NOT NULL,"
    " round INTEGER NOT NULL REFERENCES rounds (id),"
    " score INTEGER NOT NULL,"    // the round's, for the board's order
    " when_ms INTEGER NOT NULL,"  // the round's, for the board's order
    " PRIMARY KEY (board, since_ms, player)) WITHOUT ROWID",
    // A board in its order: the top, the lines next to a line, the count
    // above one, all from the index alone.
    "CREATE INDEX IF NOT EXISTS bests_in_order ON bests (board, since_ms, score DESC, when_ms, round, player)",
    // The lines a round holds, when it is hidden.
    "CREATE INDEX IF NOT EXISTS bests_by_round ON bests (round)",
    // A player's rounds, best first: the next best when the best is hidden.
    "CREATE INDEX IF NOT EXISTS rounds_by_player ON rounds (player, score DESC, when_ms, id)",
};

class SqliteConnection final : public sql::Connection {
 public:
  explicit SqliteConnection(const std::string& file) : where_("scores file " + file) {
    if (file.empty()) throw StoreUnavailable("scores file: no file named");
    const int opened = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
      const std::string why = db_ != nullptr ? Why() : sqlite3_errstr(opened);
      Close();
      throw StoreUnavailable(where_ + ": cannot be opened: " + why);
    }
    try {
      sqlite3_extended_result_codes(db_, 1);
      sqlite3_busy_timeout(db_, kBusyTimeoutMs);
      // The file is read first here, so a path that is no database fails
      // now rather than at the first score.
      const auto mode = Run("PRAGMA journal_mode = WAL", {});
      if (mode.empty() || sql::TextAt(mode[0], 0) != "wal") {
        throw DatabaseError(DatabaseError::Kind::Unavailable, "its journal cannot be put in WAL mode");
      }
      // Each commit is synced to the disk before Add returns.
      Run("PRAGMA synchronous = FULL", {});
      Begin(sql::Access::Write);
      for (const char* statement : kSchema) Run(statement, {});
      Commit();
    } catch (const DatabaseError& error) {
      Close();
      throw StoreUnavailable(where_ + ": cannot be opened: " + error.what());
    }
  }

  ~SqliteConnection() override { Close(); }

  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  const std::string& Where() const override { return where_; }

  void MakeReady() override {}

  std::vector<sql::Row> Run(const std::string& sql, const std::vector<sql::Param>& params) override {
    sqlite3_stmt* statement = Prepared(sql);
    std::vector<sql::Row> rows;
    int stepped = Bind(statement, params);
    while (stepped == SQLITE_OK || stepped == SQLITE_ROW) {
      stepped = sqlite3_step(statement);
      if (stepped == SQLITE_ROW) rows.push_back(RowOf(statement));
    }
    // Read the reason before the reset, which keeps the code but may
    // rewrite the message.
    const int code = sqlite3_extended_errcode(db_);
    const std::string why = stepped == SQLITE_DONE ? std::string() : Why();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (stepped != SQLITE_DONE) {
      const bool unique = code == SQLITE_CONSTRAINT_UNIQUE;
      throw DatabaseError(unique ? DatabaseError::Kind::UniqueViolation : DatabaseError::Kind::Unavailable, why);
    }
    return rows;
  }

  void Begin(sql::Access access) override {
    Run(access == sql::Access::Write ? "BEGIN IMMEDIATE" : "BEGIN", {});
  }

  void Commit() override { Run("COMMIT", {}); }

  void Rollback() noexcept override {
    // A failed statement may have ended the transaction already.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // The last failure's message, with the system's reason when it was the
  // system that failed (no such folder, a full disk, ...).
  std::string Why() const {
    std::string why = sqlite3_errmsg(db_);
    const int code = sqlite3_extended_errcode(db_) & 0xff;  // the primary code
    const int system_error = sqlite3_system_errno(db_);
    // The system's error number outlives its failure: only a failure of
    // the system's own reports it.
    const bool system_failed = code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_FULL;
    if (system_failed && system_error != 0) why += std::string(" (") + std::strerror(system_error) + ")";
    return why;
  }

  sqlite3_stmt* Prepared(const std::string& sql) {
    if (const auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement, nullptr) != SQLITE_OK) {
      throw DatabaseError(DatabaseError::Kind::Unavailable, Why());
    }
    statements_.emplace(sql, statement);
    return statement;
  }

  // Binds $1, $2, ... Returns SQLITE_OK, or the failure for the caller to
  // report after it resets the statement.
  int Bind(sqlite3_stmt* statement, const std::vector<sql::Param>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "$%zu", i + 1);
      const int at = sqlite3_bind_parameter_index(statement, name);
      if (at == 0) continue;
      int bound = SQLITE_OK;
      if (const auto* number = std::get_if<int64_t>(&params[i])) {
        bound = sqlite3_bind_int64(statement, at, *number);
      } else if (const auto* text = std::get_if<std::string_view>(&params[i])) {
        // An empty view may have no data at all, which would bind NULL.
        bound = sqlite3_bind_text64(statement, at, text->empty() ? "" : text->data(), text->size(), SQLITE_STATIC,
                                    SQLITE_UTF8);
      } else {
        const std::string_view bytes = std::get<sql::Bytes>(params[i]).data;
        bound = bytes.empty() ? sqlite3_bind_zeroblob(statement, at, 0)
                              : sqlite3_bind_blob64(statement, at, bytes.data(), bytes.size(), SQLITE_STATIC);
      }
      if (bound != SQLITE_OK) return bound;
    }
    return SQLITE_OK;
  }

  static sql::Row RowOf(sqlite3_stmt* statement) {
    sql::Row row;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
      switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
          break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          // The pointer first, then the size, as SQLite asks.
          const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
          const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
          row.emplace_back(data == nullptr ? std::string() : std::string(data, size));
          break;
        }
        default:
          row.emplace_back(std::monostate());
          break;
      }
    }
    return row;
  }

  void Close() noexcept {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  std::string where_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;  // prepared once, kept until closed
};

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const std::string& file) {
  return sql::MakeStore(std::make_unique<SqliteConnection>(file));
}

}  // namespace server
