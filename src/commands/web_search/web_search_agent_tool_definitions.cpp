// The web search tools' definitions as the model is offered them.
#include "commands/web_search/web_search_tool_table.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::web_search {

using agent::catalogue::ToolDefinition;
using namespace agent::catalogue::detail;

// The entry of the same name in kAgentTools holds this function's address, so keep the two names
// in step. The model picks a tool by these texts. Only query is required; the range and default of
// count are given in words alone, since the parameter itself carries just the type integer.
ToolDefinition brave_search_definition() {
  return function_tool(
      "brave_search",
      "Search the web using Brave Search. Returns ranked web results with titles, URLs, descriptions, and extra "
      "snippets. Use this for factual lookups, documentation, current events, or verifying information. Prefer "
      "this over web_search when you need structured results with snippets.",
      {{"count", param("integer", "Number of results (1-20, default 5)")}, {"query", param("string", "Search query")}},
      Required{"query"});
}

// Takes the question alone, with no count as in brave_search, because the answer is one text and
// not a list of results.
ToolDefinition brave_answer_definition() {
  return function_tool(
      "brave_answer",
      "Get an AI-grounded answer from Brave Search. Returns a concise answer synthesized from web sources. Best "
      "for quick factual questions where you want a direct answer rather than a list of links.",
      {{"query", param("string", "Question to answer")}}, Required{"query"});
}

// A call may leave out context, since Required lists query alone; the parameter's description is
// all the model is told here about what to put in it.
ToolDefinition google_search_definition() {
  return function_tool(
      "google_search",
      "Search the web using Google Search Grounding (powered by Vertex AI). Returns a grounded answer with "
      "citations from Google's search index. Use this for current events, factual lookups, or when you need "
      "authoritative web sources. Complementary to brave_search — use Google for broad queries and current events, "
      "Brave for technical/developer queries.",
      {{"context", param("string", "Optional context about what this search is for (helps refine results)")},
       {"query", param("string", "Natural language search query")}},
      Required{"query"});
}

}  // namespace kestrune::commands::web_search
