// Every document schema compiles under ajv's strict mode, as the model's output format must; the
// extraction's answers against a loopback xAI.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/document_schemas/document_extraction.h"
#include "commands/document_schemas/document_schemas.h"
#include "fakes/fake_server.h"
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

// A page where JSON was expected, from the service or as the model's output, says its status where
// there is one and that the answer was not understood, never the parser's text.
TEST(DocumentExtraction, APageWhereJsonWasExpectedIsNotUnderstood) {
  const std::string page = "<!doctype html><html><body>Bad gateway</body></html>";
  const auto chat = [](std::string_view content) {
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
  };
  const std::pair<fakes::Reply, std::string> rows[] = {
      {fakes::Reply::text(200, page, "text/html"),
       "Failed to parse response: 200 OK: the answer was not understood (an HTML page)"},
      {fakes::Reply::text(502, page, "text/html"),
       "Failed to parse response: 502 Bad Gateway: the answer was not understood (an HTML page)"},
      {fakes::Reply::json(200, chat("<p>Invoice</p>")),
       "Failed to parse JSON output: the answer was not understood (an HTML page)"},
      {fakes::Reply::json(200, chat("Invoice: 42")),
       "Failed to parse JSON output: the answer was not understood (not JSON)"},
  };
  for (const auto& [reply, error] : rows) {
    fakes::FakeServer fake;
    fake.on("POST", "/v1/chat/completions", reply);
    auto extracted = extract_document_data("xk", fake.base_url() + "/v1", "invoice", "an invoice for 42");
    ASSERT_FALSE(extracted) << error;
    EXPECT_EQ(extracted.error(), error);
  }
}

}  // namespace
}  // namespace kestrune::commands::document_schemas
