// Every document schema compiles under ajv's strict mode, as the model's output format must.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/document_schemas/document_schemas.h"
#include "process/child_process.h"
#include "support/temp_folder.h"

namespace kestrune::commands::document_schemas {
namespace {

constexpr const char* kTypes[] = {"invoice",          "contract",          "share_certificate",    "dividend_voucher",
                                  "stock_transfer",   "board_resolution",  "director_consent",     "director_appointment",
                                  "director_resignation", "written_resolution"};

TEST(DocumentSchemas, EveryTypeCompilesUnderStrictAjv) {
  testing::TempFolder folder;
  {
    std::ofstream list(folder.path() / "document_schemas.jsonl");
    for (const char* type : kTypes) {
      auto schema = document_schema(type);
      ASSERT_TRUE(schema) << type;
      list << nlohmann::json{{"name", type}, {"parameters", *schema}}.dump() << "\n";
    }
  }
  EXPECT_FALSE(document_schema("receipt"));
  auto ran = process::run(KESTRUNE_NODE_PROGRAM,
                          std::vector<std::string>{KESTRUNE_SCHEMA_CHECK, folder.str()}, process::RunOptions{});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->succeeded()) << ran->out.bytes << ran->err.bytes;
  EXPECT_EQ(ran->out.bytes, "10 schemas compiled, 0 failed\n");
}

}  // namespace
}  // namespace kestrune::commands::document_schemas
