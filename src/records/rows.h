#pragma once
// The stored-row form of a declared record: the same `describe` declaration names the fields of
// its row in a store, so a record's field list is written once.
//
//   inline auto describe(records::For<Usage> r) {
//     return r.record("Usage", r.required("sessionId", &Usage::session_id),   // row: session_id
//                     r.required("inputTokens", &Usage::input_tokens).row("tokens_in"),
//                     r.optional("note", &Usage::note),                        // none: left out
//                     r.required("ticks", &Usage::ticks).not_stored())         // never written
//         .stored_in_snake_case();
//   }
//   records::row_names<Usage>();  // {"session_id", "tokens_in", "note"}: field lists of statements
//   records::to_row(usage);       // {"note": ..., "session_id": ..., "tokens_in": ...}
//   records::from_row<Usage>(row);
//
// A row is a JSON object of names and values; the store's own layer binds it (db/rows.h for
// SurrealDB, knowledge/sqlite.h for SQLite). An optional that is none is left out of the row, so
// that the store gives it no value (NONE) rather than a null. Without a naming rule or a `.row`
// name a field is stored under its key.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/declare.h"

namespace kestrune::records {

// Why a row did not read: the column at fault (empty when it is the row itself) and the reason,
// in the words of the JSON reader ("invalid type: null, expected f64", "missing field `x`").
struct RowError {
  std::string column;
  std::string message;
};

namespace detail {
nlohmann::json encode_row(const RecordDecl& decl, const void* record);
// `defaults` is a freshly constructed record: a field whose value does not read takes its value.
std::optional<RowError> decode_row(const nlohmann::json& row, const RecordDecl& decl, void* record,
                                   const void* defaults, bool lenient);
}  // namespace detail

// The names a stored row of T holds, in declared order; built with the declaration.
template <Described T>
const std::vector<std::string>& row_names() {
  return declaration_of<T>().row_names;
}

template <Described T>
nlohmann::json to_row(const T& value) {
  return detail::encode_row(declaration_of<T>(), &value);
}

// Reads the row's columns by name with the fields' presence rules; other columns are skipped,
// or refused when the record rejects unknown keys.
template <Described T>
std::expected<T, RowError> from_row(const nlohmann::json& row) {
  T out{};
  const T defaults{};
  if (auto error = detail::decode_row(row, declaration_of<T>(), &out, &defaults, false))
    return std::unexpected(std::move(*error));
  return out;
}

// The same, never failing: a missing or unreadable value leaves the field's default (an unsigned
// count too wide for its field keeps its low bits), and a row that is not an object gives the
// default record.
template <Described T>
T from_row_leniently(const nlohmann::json& row) {
  T out{};
  const T defaults{};
  detail::decode_row(row, declaration_of<T>(), &out, &defaults, true);
  return out;
}

}  // namespace kestrune::records
