#pragma once
// Declared records (records/rows.h) as rows of the knowledge store: the column and parameter lists
// of their statements, and the rows read back by column name. A column of the wrong type fails
// the read with RowReader's error text.

#include <string>
#include <string_view>
#include <vector>

#include "knowledge/sqlite.h"
#include "records/rows.h"

namespace kestrune::knowledge::sqlite {

// "a, b, c"; each name after `prefix` ("t." for a table's alias).
std::string column_list(const std::vector<std::string>& names, std::string_view prefix = {});
// ":a, :b, :c": the parameters that Statement::bind_row fills.
std::string parameter_list(const std::vector<std::string>& names);
// "INSERT OR REPLACE INTO table (a, b) VALUES (:a, :b)".
std::string replace_into(std::string_view table, const std::vector<std::string>& names);

// The current row of `statement` as a T.
template <records::Described T>
Result<T> read_record(const Statement& statement) {
  auto read = records::from_row<T>(statement.row());
  if (!read) return std::unexpected(statement.column_type_error(read.error().column, std::move(read.error().message)));
  return std::move(*read);
}

// Every row as a T; the first row that does not read ends the call with its error.
template <records::Described T>
Result<std::vector<T>> collect_records(Statement& statement) {
  std::vector<T> out;
  while (true) {
    auto row = statement.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    auto record = read_record<T>(statement);
    if (!record) return std::unexpected(std::move(record.error()));
    out.push_back(std::move(*record));
  }
}

// The first row as a T; no row is the error "Query returned no rows".
template <records::Described T>
Result<T> first_record(Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(std::string(kNoRowsError));
  return read_record<T>(statement);
}

}  // namespace kestrune::knowledge::sqlite
