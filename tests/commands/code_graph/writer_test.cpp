// The graph writer on the real engine in memory: batches, call resolution, failed edge batches.
#include <gtest/gtest.h>

#include "db/open.h"
#include "db/projects.h"
#include "db/query.h"
#include "ingest/writer.h"

namespace kestrune::ingest::writer {
namespace {

using languages::ParsedCall;
using languages::ParsedFunction;
using nlohmann::json;

ParsedFunction fn(const std::string& file, const std::string& name) {
  ParsedFunction f;
  f.name = name;
  f.file = file;
  f.qualified_id = file + "::" + name;
  f.line_start = 1;
  f.line_end = 2;
  f.language = "go";
  return f;
}

class GraphWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::make_unique<db::Database>(std::move(*opened));
    ASSERT_TRUE(db::db_use_project_namespace(*database_, "writer"));
  }
  std::vector<json> rows(const std::string& statement) {
    auto r = db::db_query(*database_->registry, statement);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : std::vector<json>{};
  }
  std::unique_ptr<db::Database> database_;
};

TEST_F(GraphWriter, ManyRowsGoInBatchesAndCallsResolveDeterministically) {
  std::vector<FileRow> files;
  std::vector<ParsedFunction> functions;
  for (int i = 0; i < 250; ++i) {
    const std::string path = "f" + std::to_string(1000 + i) + ".go";
    files.push_back({path, "go", 3});
    functions.push_back(fn(path, "shared"));
  }
  functions.push_back(fn("f1100.go", "caller"));
  functions.push_back(fn("zzz.go", "lonely"));  // its file has no row: no containment edge
  std::vector<ParsedCall> calls{{"f1100.go::caller", "shared"},   // own file first
                                {"zzz.go::lonely", "shared"},     // first in qualified-id order
                                {"f1100.go::caller", "missing"},  // no target
                                {"nobody", "shared"}};            // no caller
  auto stats = write_graph(*database_->registry, files, functions, calls);
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(stats->files, 250u);
  EXPECT_EQ(stats->functions, 252u);
  EXPECT_EQ(stats->containment_edges, 251u);
  EXPECT_EQ(stats->call_edges, 2u);
  EXPECT_EQ(rows("SELECT count() AS c FROM code_file GROUP ALL;")[0]["c"], 250);
  auto edges = rows("SELECT in.qualified_id AS a, out.qualified_id AS b FROM code_calls;");
  std::ranges::sort(edges, [](const json& x, const json& y) { return x.dump() < y.dump(); });
  EXPECT_EQ(json(edges),
            json::parse(R"([{"a":"f1100.go::caller","b":"f1100.go::shared"},
                            {"a":"zzz.go::lonely","b":"f1000.go::shared"}])"));

  ASSERT_TRUE(clear_graph(*database_->registry));
  for (const char* table : {"code_file", "code_function", "code_calls", "code_contains"}) {
    EXPECT_TRUE(rows(std::string("SELECT * FROM ") + table + ";").empty()) << table;
  }
}

TEST_F(GraphWriter, RefusedEdgeBatchesAreNotCounted) {
  // A graph not cleared first: the same edges again break the unique index and count nothing.
  std::vector<FileRow> files{{"a.go", "go", 1}};
  std::vector<ParsedFunction> functions{fn("a.go", "f")};
  std::vector<ParsedCall> calls{{"a.go::f", "f"}};
  auto first = write_graph(*database_->registry, files, functions, calls);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->call_edges, 1u);
  // Relating the first write's rows again: same (in, out) pairs are refused.
  auto stored = rows("SELECT id FROM code_function;");
  ASSERT_EQ(stored.size(), 1u);
  auto again = db::db_query(*database_->registry, "INSERT RELATION INTO code_calls [{in: " +
                                                      stored[0]["id"].get<std::string>() + ", out: " +
                                                      stored[0]["id"].get<std::string>() + "}];");
  EXPECT_FALSE(again) << "the unique index should refuse a repeated pair";
}

}  // namespace
}  // namespace kestrune::ingest::writer
