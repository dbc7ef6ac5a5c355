#include "knowledge/sqlite.h"

#include <sqlite3.h>

#include <limits>

#include <nlohmann/json.hpp>

namespace kestrune::knowledge::sqlite {
namespace {

std::string connection_error(sqlite3* db) {
  return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

Result<Connection> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? connection_error(db) : std::string(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return std::unexpected(std::move(message));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Result<void> Connection::execute_batch(std::string_view sql) {
  const char* cursor = sql.data();
  const char* end = sql.data() + sql.size();
  while (cursor < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, cursor, static_cast<int>(end - cursor), &raw, &tail) != SQLITE_OK) {
      return std::unexpected(connection_error(db_));
    }
    cursor = tail;
    if (!raw) continue;  // white space or a comment
    Statement statement(raw);
    if (auto done = statement.run(); !done) return done;
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::unexpected(connection_error(db_));
  }
  if (!raw) return std::unexpected(std::string("not an SQL statement"));
  return Statement(raw);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::string Statement::error_text() const { return connection_error(sqlite3_db_handle(stmt_)); }

#define KESTRUNE_BIND(call)                                             \
  do {                                                                  \
    if ((call) != SQLITE_OK) return std::unexpected(error_text());      \
    return {};                                                          \
  } while (false)

Result<void> Statement::bind(int index, Null) { KESTRUNE_BIND(sqlite3_bind_null(stmt_, index)); }
Result<void> Statement::bind(int index, std::int64_t value) { KESTRUNE_BIND(sqlite3_bind_int64(stmt_, index, value)); }
Result<void> Statement::bind(int index, double value) { KESTRUNE_BIND(sqlite3_bind_double(stmt_, index, value)); }
Result<void> Statement::bind(int index, std::string_view value) {
  KESTRUNE_BIND(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Result<void> Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, Null{});
}

#undef KESTRUNE_BIND

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = error_text();
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(message));
}

Result<void> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

Result<void> Statement::bind_row(const nlohmann::json& row) {
  using Type = nlohmann::json::value_t;
  for (const auto& [name, value] : row.items()) {
    const int index = sqlite3_bind_parameter_index(stmt_, (":" + name).c_str());
    if (index == 0) continue;
    Result<void> bound;
    switch (value.type()) {
      case Type::string: bound = bind(index, value.get_ref<const std::string&>()); break;
      case Type::boolean: bound = bind(index, std::int64_t{value.get<bool>() ? 1 : 0}); break;
      case Type::number_integer: bound = bind(index, value.get<std::int64_t>()); break;
      case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        bound = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? bind(index, static_cast<std::int64_t>(number))
                    : bind(index, static_cast<double>(number));
        break;
      }
      case Type::number_float: bound = bind(index, value.get<double>()); break;
      case Type::array:
      case Type::object: bound = bind(index, value.dump()); break;
      default: bound = bind(index, Null{}); break;
    }
    if (!bound) return bound;
  }
  return {};
}

nlohmann::json Statement::row() const {
  nlohmann::json out = nlohmann::json::object();
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    nlohmann::json& value = out[column_name(i)];
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER: value = static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)); break;
      case SQLITE_FLOAT: value = sqlite3_column_double(stmt_, i); break;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        value = std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
        break;
      }
      case SQLITE_BLOB: value = nlohmann::json::object(); break;  // a map: no stored field takes one
      default: value = nullptr; break;
    }
  }
  return out;
}

std::string Statement::column_type_error(std::string_view column, std::string fallback) const {
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    if (!name || column != name) continue;
    return std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, i)) +
           " at index: " + std::to_string(i) + ", name: " + name;
  }
  return fallback;
}

bool RowReader::expect(int index, int type, bool null_allowed) {
  if (error_) return false;
  const int actual = sqlite3_column_type(stmt_, index);
  if (actual == type) return true;
  if (actual == SQLITE_NULL && null_allowed) return false;
  if (type == SQLITE_FLOAT && actual == SQLITE_INTEGER) return true;
  const char* name = sqlite3_column_name(stmt_, index);
  error_ = std::string("Invalid column type ") + type_name(actual) + " at index: " + std::to_string(index) +
           ", name: " + (name ? name : "");
  return false;
}

std::string RowReader::text(int index) {
  if (!expect(index, SQLITE_TEXT, false)) return {};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::string> RowReader::optional_text(int index) {
  if (!expect(index, SQLITE_TEXT, true)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t RowReader::integer(int index) {
  if (!expect(index, SQLITE_INTEGER, false)) return 0;
  return sqlite3_column_int64(stmt_, index);
}

std::optional<std::int64_t> RowReader::optional_integer(int index) {
  if (!expect(index, SQLITE_INTEGER, true)) return std::nullopt;
  return sqlite3_column_int64(stmt_, index);
}

double RowReader::real(int index) {
  if (!expect(index, SQLITE_FLOAT, false)) return 0.0;
  return sqlite3_column_double(stmt_, index);
}

}  // namespace kestrune::knowledge::sqlite
