// The scores in a PostgreSQL database, for when several server processes
// share them: every rank is counted by the database at the call, so each
// process sees the rounds the others added. One connection, which the
// store's lock serializes; one that went bad connects again at the next call.
#include <libpq-fe.h>
#include <poll.h>

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/score_store.h"
#include "server/sql_store.h"

namespace server {

namespace {

using sql::DatabaseError;

// The type ids of the server's catalog (pg_type) that parameters are sent
// as and results read from. They are fixed; libpq's headers leave them out.
constexpr Oid kBoolType = 16;
constexpr Oid kByteaType = 17;
constexpr Oid kInt8Type = 20;
constexpr Oid kInt2Type = 21;
constexpr Oid kInt4Type = 23;
constexpr Oid kTextType = 25;
constexpr Oid kVarcharType = 1043;
constexpr Oid kVoidType = 2278;

// Values travel in the binary format: text keeps its length (a zero byte
// is refused, never cut short) and bytea needs no escaping.
constexpr int kBinary = 1;

// The unique violation's SQLSTATE: the ticket was used.
constexpr char kUniqueViolation[] = "23505";

// The advisory lock's key the schema is made under: servers starting at
// once would otherwise race on CREATE TABLE IF NOT EXISTS, which can fail.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7204771829)";

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rounds ("
    " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " ticket TEXT NOT NULL UNIQUE,"
    " player TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " best_combo INTEGER NOT NULL,"
    " chains INTEGER NOT NULL,"
    " when_ms BIGINT NOT NULL,"
    " replay BYTEA NOT NULL,"
    " hidden BOOLEAN NOT NULL DEFAULT FALSE)",
    "CREATE TABLE IF NOT EXISTS hidden_players (player TEXT PRIMARY KEY)",
    // Each player's line on each board: see sql_store.cpp.
    "CREATE TABLE IF NOT EXISTS bests ("
    " board SMALLINT NOT NULL,"   // 0 all-time, 1 the week's, 2 the day's
    " since_ms BIGINT NOT NULL,"  // the board's start: 0, its Monday, its day
    " player TEXT NOT NULL,"
    " round BIGINT NOT NULL REFERENCES rounds (id),"
    " score INTEGER NOT NULL,"   // the round's, for the board's order
    " when_ms BIGINT NOT NULL,"  // the round's, for the board's order
    " PRIMARY KEY (board, since_ms, player))",
    // A board in its order: the top, the lines next to a line, the count
    // above one, all from the index alone.
    "CREATE INDEX IF NOT EXISTS bests_in_order ON bests (board, since_ms, score DESC, when_ms, round, player)",
    // The lines a round holds, when it is hidden.
    "CREATE INDEX IF NOT EXISTS bests_by_round ON bests (round)",
    // A player's rounds, best first: the next best when the best is hidden.
    "CREATE INDEX IF NOT EXISTS rounds_by_player ON rounds (player, score DESC, when_ms, id)",
};

std::string BigEndian(int64_t value) {
  std::string bytes(8, '\0');
  auto bits = static_cast<uint64_t>(value);
  for (std::size_t i = 8; i-- > 0; bits >>= 8) bytes[i] = static_cast<char>(bits & 0xFF);
  return bytes;
}

// An integer of 1 to 8 bytes, most significant first.
int64_t FromBigEndian(const char* data, std::size_t size) {
  uint64_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits = (bits << 8) | static_cast<unsigned char>(data[i]);
  // Sign-extend what was narrower than 64 bits.
  const unsigned shift = static_cast<unsigned>(64 - 8 * size);
  return static_cast<int64_t>(bits << shift) >> shift;
}

class PostgresConnection final : public sql::Connection {
 public:
  explicit PostgresConnection(const std::string& url) {
    // The URL's own settings come after and win over these defaults: a
    // server that does not answer fails the call in seconds, not minutes;
    // the board's statements keep one plan, since planning them afresh for
    // every read (as PostgreSQL does once it has statistics) cost more than
    // running them.
    const char* const keys[] = {"connect_timeout", "client_encoding", "application_name", "options", "dbname", nullptr};
    const char* const values[] = {"10", "UTF8", "piyorakku-scores", "-c plan_cache_mode=force_generic_plan", url.c_str(),
                                  nullptr};
    db_ = PQconnectdbParams(keys, values, 1);
    if (db_ == nullptr) throw StoreUnavailable("scores database: no memory to connect");
    where_ = NameOf(db_);
    if (PQstatus(db_) != CONNECTION_OK) {
      const std::string why = sql::OneLine(PQerrorMessage(db_));
      PQfinish(db_);
      throw StoreUnavailable(where_ + ": cannot connect: " + why);
    }
    // Notices (a table that exists already, a server going down) are not
    // the store's output.
    PQsetNoticeProcessor(db_, [](void*, const char*) {}, nullptr);
    try {
      Begin(sql::Access::Write);
      Run(kSchemaLock, {});
      for (const char* statement : kSchema) Run(statement, {});
      Commit();
    } catch (const DatabaseError& error) {
      PQfinish(db_);
      throw StoreUnavailable(where_ + ": cannot make the tables: " + error.what());
    }
  }

  ~PostgresConnection() override { PQfinish(db_); }

  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  const std::string& Where() const override { return where_; }

  void MakeReady() override {
    // A server that went down closed the idle connection, saying why first;
    // nothing else comes to an idle connection. Reading all that is there
    // hears the close before a statement fails on it.
    for (int read = 0; read < 4 && PQstatus(db_) == CONNECTION_OK && HasInput(); ++read) PQconsumeInput(db_);
    if (PQstatus(db_) != CONNECTION_OK) {
      prepared_.clear();  // they went with the old session
      PQreset(db_);
      if (PQstatus(db_) != CONNECTION_OK) {
        throw DatabaseError(DatabaseError::Kind::Unavailable, "cannot connect: " + sql::OneLine(PQerrorMessage(db_)));
      }
    }
    if (PQtransactionStatus(db_) != PQTRANS_IDLE) Rollback();
  }

  std::vector<sql::Row> Run(const std::string& sql, const std::vector<sql::Param>& params) override {
    std::vector<std::string> numbers;  // the integers' bytes, alive until the call returns
    numbers.reserve(params.size());
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const sql::Param& param : params) {
      std::string_view bytes;
      if (const auto* number = std::get_if<int64_t>(&param)) {
        bytes = numbers.emplace_back(BigEndian(*number));
      } else if (const auto* text = std::get_if<std::string_view>(&param)) {
        bytes = *text;
      } else {
        bytes = std::get<sql::Bytes>(param).data;
      }
      if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DatabaseError(DatabaseError::Kind::Unavailable, "a value is too long to send");
      }
      values.push_back(bytes.data());
      lengths.push_back(static_cast<int>(bytes.size()));
    }
    const std::vector<int> formats(params.size(), kBinary);
    const int count = static_cast<int>(params.size());
    PGresult* result =
        params.empty()
            ? PQexecParams(db_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, kBinary)
            : PQexecPrepared(db_, Prepared(sql, params).c_str(), count, values.data(), lengths.data(), formats.data(),
                             kBinary);
    return Rows(result);
  }

  void Begin(sql::Access access) override {
    // A read sees one snapshot across its statements.
    Run(access == sql::Access::Write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {});
  }

  void Commit() override { Run("COMMIT", {}); }

  void Rollback() noexcept override {
    if (PQstatus(db_) == CONNECTION_OK && PQtransactionStatus(db_) != PQTRANS_IDLE) PQclear(PQexec(db_, "ROLLBACK"));
  }

 private:
  // Whether the server sent something, without waiting for it.
  bool HasInput() const {
    pollfd socket{PQsocket(db_), POLLIN, 0};
    return socket.fd >= 0 && ::poll(&socket, 1, 0) > 0;
  }

  // "scores database NAME on HOST:PORT": what libpq took from the URL,
  // which leaves the password out.
  static std::string NameOf(const PGconn* db) {
    const char* name = PQdb(db);
    const char* host = PQhost(db);
    const char* port = PQport(db);
    if (name == nullptr || *name == '\0') return "scores database";
    std::string where = std::string("scores database ") + name;
    if (host != nullptr && *host != '\0') where += std::string(" on ") + host;
    if (port != nullptr && *port != '\0') where += std::string(":") + port;
    return where;
  }

  // The statement's name on this connection, prepared with its
  // parameters' types at its first use.
  const std::string& Prepared(const std::string& sql, const std::vector<sql::Param>& params) {
    if (const auto found = prepared_.find(sql); found != prepared_.end()) return found->second;
    std::vector<Oid> types;
    for (const sql::Param& param : params) {
      types.push_back(std::holds_alternative<int64_t>(param)            ? kInt8Type
                      : std::holds_alternative<std::string_view>(param) ? kTextType
                                                                        : kByteaType);
    }
    std::string name = "s";
    name += std::to_string(++prepared_count_);
    Rows(PQprepare(db_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
    return prepared_.emplace(sql, std::move(name)).first->second;
  }

  // The rows of `result`, which it frees; throws DatabaseError for a failure.
  std::vector<sql::Row> Rows(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (result == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) {
      const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
      const bool unique = state != nullptr && std::string_view(state) == kUniqueViolation;
      const std::string why = sql::OneLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(db_));
      PQclear(result);
      if (PQstatus(db_) != CONNECTION_OK) prepared_.clear();
      throw DatabaseError(unique ? DatabaseError::Kind::UniqueViolation : DatabaseError::Kind::Unavailable,
                          why.empty() ? sql::OneLine(PQerrorMessage(db_)) : why);
    }
    std::vector<sql::Row> rows;
    const int columns = PQnfields(result);
    for (int tuple = 0; tuple < PQntuples(result); ++tuple) {
      sql::Row& row = rows.emplace_back();
      for (int column = 0; column < columns; ++column) {
        if (PQgetisnull(result, tuple, column)) {
          row.emplace_back(std::monostate());
          continue;
        }
        const char* data = PQgetvalue(result, tuple, column);
        const auto size = static_cast<std::size_t>(PQgetlength(result, tuple, column));
        const Oid type = PQftype(result, column);
        const bool integer = type == kInt8Type || type == kInt4Type || type == kInt2Type || type == kBoolType;
        if (integer && size >= 1 && size <= 8) {
          row.emplace_back(FromBigEndian(data, size));
        } else if (type == kTextType || type == kVarcharType || type == kByteaType) {
          row.emplace_back(std::string(data, size));
        } else if (type == kVoidType) {
          row.emplace_back(std::monostate());
        } else {
          PQclear(result);
          throw DatabaseError(DatabaseError::Kind::Unavailable,
                              "a result's column is of type " + std::to_string(type) + ", which the store cannot read");
        }
      }
    }
    PQclear(result);
    return rows;
  }

  PGconn* db_ = nullptr;
  std::string where_;
  std::unordered_map<std::string, std::string> prepared_;  // SQL to its name on this session
  unsigned long prepared_count_ = 0;
};

}  // namespace

std::unique_ptr<ScoreStore> OpenPostgresStore(const std::string& url) {
  return sql::MakeStore(std::make_unique<PostgresConnection>(url));
}

}  // namespace server
