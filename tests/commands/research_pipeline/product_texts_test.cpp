/*
 * Compares prompt and template texts with literal copies, so a change of wording in the product
 * fails here until the copy is changed too. The test looks up the api-spec template, pairs each
 * live text with its expected wording in a table, and checks the rows in one loop. The comparison
 * is exact, down to dashes and line breaks.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "commands/mission_control/researcher.h"
#include "commands/research_pipeline/pipeline_prompts.h"
#include "media_core/prompt_templates.h"

namespace kestrune::commands::research_pipeline {
namespace {

// Texts the models and the user read are kept word for word, "specification" included; one row
// per text that had been reworded around that word.
TEST(ProductTexts, KeepTheWordsTheyWereWrittenWith) {
  const auto* api = ::media_core::structured_template("api-spec");
  // Fatal, because the first row reads through this pointer.
  ASSERT_NE(api, nullptr);
  struct Row {
    // Only labels a failure, so the reader can tell which text has changed.
    std::string_view where;
    std::string_view text;
    std::string_view expected;
  };
  // The assembly prompt is compared up to its first newline, with {} still unfilled; the local run
  // test checks the filled form, where the number of summaries stands in its place.
  const Row rows[] = {
      {"api-spec template description", api->description, "API specification with endpoints and models"},
      {"assembly prompt", kAssemblyPrompt.substr(0, kAssemblyPrompt.find("\n")),
       "You are a document assembly agent. You have {} synthesis summaries from research. Your job is to assemble "
       "them into a single, comprehensive specification document."},
      {"research mission writer prompt", mission_control::kResearchWriterPrompt,
       "You are an expert specification writer. You will receive analyzed research summaries about a topic. Your "
       "job is to combine them into a single, comprehensive, well-structured spec document.\n\n## Document "
       "Format\nThe spec document should be well-structured markdown with:\n- Clear title and overview\n- "
       "Technical requirements and dependencies (with specific version numbers)\n- Architecture decisions (informed "
       "by current best practices)\n- Implementation details specific to the host environment\n- File/directory "
       "structure\n- Key APIs and interfaces\n- Step-by-step implementation guidance\n- Cited sources where "
       "relevant\n\n## Instructions\n- Combine all summaries into one cohesive document \u2014 no duplicates\n- "
       "Use the write_document tool to save the final document\n- Be comprehensive but organized\n- Include all "
       "specific version numbers, code examples, and URLs from the summaries"},
      {"managed writer prompt", kManagedWriterPrompt,
       "You are a research document writer. Given research findings, produce a comprehensive, well-structured "
       "markdown specification document. Include specific version numbers, code snippets, and URLs from the "
       "findings. Structure with clear ## sections. End with a ## Sources section."},
  };
  // Not fatal, so one run reports each text that differs.
  for (const auto& row : rows) EXPECT_EQ(row.text, row.expected) << row.where;
}

}  // namespace
}  // namespace kestrune::commands::research_pipeline
