#pragma once
// The score store both databases share: every board query and rule lives
// once, in SQL both SQLite and PostgreSQL run, on top of a connection that
// only binds values, runs statements and reports failures. The two stores
// differ in their connections and schemas alone, so they rank alike.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/score_store.h"

namespace server::sql {

// Binary data bound as a BLOB (SQLite) or bytea (PostgreSQL), not as text.
struct Bytes {
  std::string_view data;
};

// A value bound to a statement's parameter: the first to $1, and so on.
using Param = std::variant<int64_t, std::string_view, Bytes>;

// A value of a result column: NULL, an integer (a boolean is 0 or 1), or
// the bytes of text or binary data.
using Cell = std::variant<std::monostate, int64_t, std::string>;
using Row = std::vector<Cell>;

// What a connection throws; the store adds which database and which call.
class DatabaseError : public std::runtime_error {
 public:
  enum class Kind {
    Unavailable,      // the database is gone, refused the statement or failed it
    UniqueViolation,  // a row would have repeated a unique column (a ticket)
  };
  DatabaseError(Kind kind, const std::string& why) : std::runtime_error(why), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

enum class Access { Read, Write };

// One connection to a database. Not thread-safe: the store calls it under
// its own lock, one call at a time.
class Connection {
 public:
  virtual ~Connection() = default;

  // The database as error messages name it: the file, or the server and
  // the database on it. Never holds a password.
  virtual const std::string& Where() const = 0;

  // Called before each of the store's calls: a connection that went bad
  // since the last call connects again here. Throws DatabaseError.
  virtual void MakeReady() = 0;

  // Runs one statement, `params` bound to $1, $2, ..., and returns its rows.
  // `sql` is one of the store's constant statements, so a connection may
  // keep it prepared. Throws DatabaseError.
  virtual std::vector<Row> Run(const std::string& sql, const std::vector<Param>& params) = 0;

  // A transaction: reads see one snapshot; writes take the write lock at
  // once, so two writers never deadlock on an upgrade. Throws DatabaseError.
  virtual void Begin(Access access) = 0;
  virtual void Commit() = 0;
  // Leaves a failed transaction; never throws, since it runs while an error
  // is already on its way out.
  virtual void Rollback() noexcept = 0;
};

// The store on `connection`, whose database already has its tables.
std::unique_ptr<ScoreStore> MakeStore(std::unique_ptr<Connection> connection);

// The integer in column `column` of `row`; throws DatabaseError when it is
// missing or not an integer.
int64_t IntAt(const Row& row, std::size_t column);
// The text or bytes in column `column` of `row`; throws DatabaseError when
// it is missing or not text or bytes.
std::string TextAt(const Row& row, std::size_t column);

// A database's message as one line: libpq's messages run over several lines
// with tab-indented hints.
std::string OneLine(std::string_view message);

}  // namespace server::sql
