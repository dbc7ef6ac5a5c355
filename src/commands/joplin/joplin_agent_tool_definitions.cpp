// The note tools' definitions as the model is offered them.
#include "commands/joplin/joplin_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::joplin {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

// The tool name and the "query" key are matched as literal text by `joplin_tool`, so a rename has
// to be made in both places.
ToolDefinition joplin_search_definition() {
  return function_tool(
      "joplin_search",
      "Search the user's Joplin notes for information. Returns matching notes with titles and body previews. Use "
      "this when the user asks about their notes, saved research, or past decisions. Requires Joplin to be running "
      "locally.",
      {{"query", param("string", "Search query (keywords or phrase to look for in notes)")}}, Required{"query"});
}

// Only "title" and "body" are required. The 'AI Notes' promised for a missing notebook is
// `kDefaultNotebook`, applied in `save_note_result`; changing that constant means changing this
// text too.
ToolDefinition joplin_save_note_definition() {
  return function_tool(
      "joplin_save_note",
      "Save a new note to Joplin. Use this to record summaries, decisions, research findings, or any content the "
      "user wants to preserve. Requires Joplin to be running locally.",
      {{"body", param("string", "Content of the note in Markdown format")},
       {"notebook", param("string", "Notebook (folder) to save the note in. Defaults to 'AI Notes' if not specified.")},
       {"title", param("string", "Title of the note")}},
      Required{"title", "body"});
}

}  // namespace kestrune::commands::joplin
