#include <gtest/gtest.h>

#include "media_core/prompt_templates.h"
#include "tool_embeddings/embedding_checks.h"

namespace media_core {
namespace {

TEST(StructuredTemplates, TwelveSchemasThatParse) {
  ASSERT_EQ(structured_templates().size(), 12u);
  for (const auto& row : structured_templates()) {
    auto schema = parse_template_schema(row.schema);
    ASSERT_TRUE(schema) << row.name;
    EXPECT_EQ((*schema)["type"], "object") << row.name;
    EXPECT_EQ((*schema)["additionalProperties"], false) << row.name;
  }
  EXPECT_NE(structured_template("quiz"), nullptr);
  EXPECT_EQ(structured_template("code_review"), nullptr);
  const auto sentiment = *parse_template_schema(structured_template("sentiment")->schema);
  EXPECT_EQ(sentiment["properties"]["confidence"]["maximum"], 1);
  EXPECT_EQ(sentiment["properties"]["sentiment"]["enum"].size(), 4u);
  EXPECT_EQ(sentiment["properties"]["aspects"]["items"]["properties"]["sentiment"]["enum"].size(), 3u);
  const auto api = *parse_template_schema(structured_template("api-spec")->schema);
  EXPECT_EQ(api["required"], nlohmann::json::parse(R"(["title","endpoints"])"));
  const auto* lesson = structured_template("lesson-plan");
  EXPECT_NE(render_prompt_template(lesson->system_prompt, {}, lesson->parameters).find("Duration: 45min minutes."),
            std::string::npos);
}

TEST(EmbeddingChecks, KeysAndTaskTypes) {
  ::unsetenv("GEMINI_API_KEY");
  const auto missing = tool_embeddings::resolve_gemini_embedding_key(std::string());
  EXPECT_EQ(missing.error().message.size(), 85u);
  ::setenv("GEMINI_API_KEY", "env", 1);
  EXPECT_EQ(tool_embeddings::resolve_gemini_embedding_key(std::string()), "env");
  ::unsetenv("GEMINI_API_KEY");
  EXPECT_TRUE(tool_embeddings::embedding_task_type_check(std::nullopt));
  EXPECT_TRUE(tool_embeddings::embedding_task_type_check(std::string("FACT_VERIFICATION")));
  EXPECT_EQ(tool_embeddings::embedding_task_type_check(std::string("retrieval_query")).error().display(),
            "Invalid input: Invalid task_type 'retrieval_query'. Must be one of: SEMANTIC_SIMILARITY, CLASSIFICATION, "
            "CLUSTERING, RETRIEVAL_DOCUMENT, RETRIEVAL_QUERY, CODE_RETRIEVAL_QUERY, QUESTION_ANSWERING, FACT_VERIFICATION");
}

}  // namespace
}  // namespace media_core
