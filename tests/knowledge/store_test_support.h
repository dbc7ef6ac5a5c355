#pragma once
// Small helpers for reading raw values out of a knowledge store in tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "knowledge/store.h"

namespace kestrune::testing {

// The first column of the first row as text, or nullopt when there is no row or it is null.
inline std::optional<std::string> query_text(knowledge::KnowledgeStore& store, const std::string& sql) {
  auto statement = store.conn().prepare(sql);
  EXPECT_TRUE(statement.has_value()) << (statement ? "" : statement.error());
  if (!statement) return std::nullopt;
  auto row = statement->step();
  if (!row || !*row) return std::nullopt;
  knowledge::sqlite::RowReader reader(*statement);
  auto value = reader.optional_text(0);
  return reader.error() ? std::nullopt : value;
}

inline std::int64_t query_integer(knowledge::KnowledgeStore& store, const std::string& sql) {
  auto statement = store.conn().prepare(sql);
  EXPECT_TRUE(statement.has_value()) << (statement ? "" : statement.error());
  if (!statement) return -1;
  auto row = statement->step();
  if (!row || !*row) return -1;
  knowledge::sqlite::RowReader reader(*statement);
  return reader.integer(0);
}

inline void execute(knowledge::KnowledgeStore& store, const std::string& sql) {
  auto done = store.conn().execute_batch(sql);
  ASSERT_TRUE(done.has_value()) << done.error();
}

inline knowledge::KnowledgeStore open_memory_store() {
  auto store = knowledge::KnowledgeStore::open(":memory:");
  EXPECT_TRUE(store.has_value()) << (store ? "" : store.error());
  return std::move(*store);
}

}  // namespace kestrune::testing
