// Headless browser in the sandbox and Brave and Google web search; the installed tools offered
// beside them (Joplin notes).
#include "tools/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolList browser_and_search_tools() {
  ToolList list;
  list.reserve(13);
  list.push_back(
      function_tool("browser_navigate",
                    "Open a URL in a headless Chromium browser inside the sandbox. Launches the browser on first call.",
                    {{"url", param("string", "The URL to navigate to")}}, Required{"url"}));
  list.push_back(function_tool(
      "browser_screenshot", "Take a screenshot of the current browser page. Returns a PNG image.",
      {{"full_page", param("boolean", "Capture the full scrollable page (default: viewport only)")}}, kNoRequired));
  list.push_back(function_tool("browser_click", "Click an element on the page by CSS selector.",
                               {{"selector", param("string", "CSS selector of the element to click")}},
                               Required{"selector"}));
  list.push_back(function_tool("browser_type", "Type text into an input element by CSS selector.",
                               {{"selector", param("string", "CSS selector of the input element")},
                                {"text", param("string", "The text to type")}},
                               Required{"selector", "text"}));
  list.push_back(function_tool("browser_get_text",
                               "Get the text content of an element (or the entire page body if no selector).",
                               {{"selector", param("string", "CSS selector (omit for full body text)")}}, kNoRequired));
  list.push_back(function_tool("browser_get_html", "Get the HTML of an element (or the full page). Truncated to 50KB.",
                               {{"selector", param("string", "CSS selector (omit for full page HTML)")}}, kNoRequired));
  list.push_back(function_tool("browser_eval_js",
                               "Evaluate JavaScript in the browser page context. Returns the result as a string.",
                               {{"script", param("string", "JavaScript code to evaluate")}}, Required{"script"}));
  list.push_back(function_tool("browser_close", "Close the browser instance and free resources.", {}, kNoRequired));
  list.push_back(function_tool(
      "brave_search",
      "Search the web using Brave Search. Returns ranked web results with titles, URLs, descriptions, and extra "
      "snippets. Use this for factual lookups, documentation, current events, or verifying information. Prefer "
      "this over web_search when you need structured results with snippets.",
      {{"count", param("integer", "Number of results (1-20, default 5)")}, {"query", param("string", "Search query")}},
      Required{"query"}));
  list.push_back(function_tool(
      "brave_answer",
      "Get an AI-grounded answer from Brave Search. Returns a concise answer synthesized from web sources. Best "
      "for quick factual questions where you want a direct answer rather than a list of links.",
      {{"query", param("string", "Question to answer")}}, Required{"query"}));
  list.push_back(function_tool(
      "google_search",
      "Search the web using Google Search Grounding (powered by Vertex AI). Returns a grounded answer with "
      "citations from Google's search index. Use this for current events, factual lookups, or when you need "
      "authoritative web sources. Complementary to brave_search — use Google for broad queries and current events, "
      "Brave for technical/developer queries.",
      {{"context", param("string", "Optional context about what this search is for (helps refine results)")},
       {"query", param("string", "Natural language search query")}},
      Required{"query"}));
  tools::insert_offered(list, tools::OfferedList::browser_and_search);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
