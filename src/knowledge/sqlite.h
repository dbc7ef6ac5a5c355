#pragma once
// Thin RAII wrapper over one SQLite connection and its prepared statements. Values reach SQL only
// through bound parameters; errors come back as SQLite's own message text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrune::knowledge::sqlite {

template <class T>
using Result = std::expected<T, std::string>;

// The text of the "no rows" error that single-row reads answer.
inline constexpr std::string_view kNoRowsError = "Query returned no rows";

struct Null {};

class Statement;

class Connection {
 public:
  // Opens read-write, creating the file, with URI names accepted and without SQLite's own
  // connection mutex: the owner serialises every use.
  static Result<Connection> open(const std::string& path);

  Connection() = default;
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `sql` in order; rows that statements return are ignored.
  Result<void> execute_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  std::int64_t changes() const;
  bool is_open() const { return db_ != nullptr; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Result<void> bind(int index, Null);
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view value);
  Result<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, const std::optional<std::string>& value);

  // Binds each member of a stored row (records/rows.h) to the parameter of its name (":name"): a
  // text as text, a number as an integer or real, a boolean as 0 or 1, null as NULL. A parameter
  // the row leaves out stays NULL; a member the statement does not name is skipped.
  Result<void> bind_row(const nlohmann::json& row);

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Result<void> bind_all(const Args&... args) {
    int index = 0;
    Result<void> outcome;
    ((outcome ? (outcome = bind(++index, args), 0) : 0), ...);
    return outcome;
  }

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Result<void> run();
  void reset();

  int column_count() const;
  std::string column_name(int index) const;

  // The current row as a stored row: each column by its name, INTEGER and REAL as numbers, TEXT as
  // text, NULL as null and BLOB as a value no field reads.
  nlohmann::json row() const;
  // RowReader's error for the named column of the current row: "Invalid column type Null at
  // index: 3, name: x"; `fallback` when no column has the name.
  std::string column_type_error(std::string_view column, std::string fallback) const;

 private:
  friend class Connection;
  friend class RowReader;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  std::string error_text() const;
  sqlite3_stmt* stmt_ = nullptr;
};

// Reads the current row by position with strict types; the first mismatch is kept as the row's
// error and later reads give empty values.
class RowReader {
 public:
  explicit RowReader(const Statement& statement) : stmt_(statement.stmt_) {}

  std::string text(int index);
  std::optional<std::string> optional_text(int index);
  std::int64_t integer(int index);
  std::optional<std::int64_t> optional_integer(int index);
  // A real value; an integer value is accepted and converted.
  double real(int index);

  const std::optional<std::string>& error() const { return error_; }

 private:
  bool expect(int index, int type, bool null_allowed);
  sqlite3_stmt* stmt_;
  std::optional<std::string> error_;
};

// Steps through every row and maps each with `map(RowReader&)`; the first row that cannot be read
// ends the call with its error, so nothing partial is returned.
template <class Map>
auto collect_rows(Statement& statement, Map map)
    -> Result<std::vector<std::invoke_result_t<Map&, RowReader&>>> {
  std::vector<std::invoke_result_t<Map&, RowReader&>> rows;
  while (true) {
    auto row = statement.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    RowReader reader(statement);
    auto value = map(reader);
    if (reader.error()) return std::unexpected(*reader.error());
    rows.push_back(std::move(value));
  }
}

// Maps the first row; no row is the error "Query returned no rows".
template <class Map>
auto first_row(Statement& statement, Map map) -> Result<std::invoke_result_t<Map&, RowReader&>> {
  auto row = statement.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(std::string(kNoRowsError));
  RowReader reader(statement);
  auto value = map(reader);
  if (reader.error()) return std::unexpected(*reader.error());
  return value;
}

}  // namespace kestrune::knowledge::sqlite
