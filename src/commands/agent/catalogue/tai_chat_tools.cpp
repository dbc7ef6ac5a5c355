// The tool set the Trellion chat step sends with each request, in the service's own tool record
// form: seven fixed tools, then image and video generation when the run names those models.
#include "commands/agent/catalogue/tai_chat_tools.h"

#include "tools/schema_builders.h"
#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;
namespace {

trellion::sdk::ServiceChatTool chat_tool(Json definition) {
  trellion::sdk::ServiceChatTool tool;
  tool.name = definition["name"].get<std::string>();
  tool.description = definition["description"].get<std::string>();
  tool.parameters = std::move(definition["parameters"]);
  return tool;
}

void append_fixed_tools(ToolList& list) {
  list.push_back(function_tool("read_file", "Read the contents of a file at the given path.",
                               {{"path", param("string", "File path to read")}}, Required{"path"}));
  list.push_back(
      function_tool("write_file", "Write content to a file, creating it if it doesn't exist.",
                    {{"content", param("string", "Content to write")}, {"path", param("string", "File path to write")}},
                    Required{"path", "content"}));
  list.push_back(function_tool("execute_command", "Execute a shell command in the sandbox directory.",
                               {{"command", param("string", "Shell command to execute")}}, Required{"command"}));
  list.push_back(function_tool("list_directory", "List files and directories at the given path.",
                               {{"path", param("string", "Directory path to list")}}, Required{"path"}));
  list.push_back(function_tool("search_code", "Search for a pattern in code files using ripgrep.",
                               {{"file_glob", param("string", "File glob filter (e.g. *.rs)")},
                                {"path", param("string", "Directory to search in")},
                                {"pattern", param("string", "Search pattern (regex)")}},
                               Required{"pattern"}));
  list.push_back(function_tool("search_collection", "Search RAG collections for relevant documents.",
                               {{"collection_ids", array("Collection IDs to search", items_of("string"))},
                                {"max_results", param("integer", "Max results (default 5)")},
                                {"query", param("string", "Search query")}},
                               Required{"query"}));
  list.push_back(function_tool("list_collections", "List available RAG collections.", {}, kNoRequired));
}

}  // namespace

std::vector<trellion::sdk::ServiceChatTool> tai_chat_tools(const std::optional<std::string>& image_model,
                                                           const std::optional<std::string>& video_model) {
  ToolList list;
  list.reserve(9);
  append_fixed_tools(list);
  // A present model counts whatever its text, the empty text included.
  if (image_model) {
    list.push_back(function_tool(
        "generate_image", "Generate an image using AI.",
        {{"count", param("integer", "Number of images (1-4)")}, {"prompt", param("string", "Image generation prompt")}},
        Required{"prompt"}));
  }
  if (video_model) {
    list.push_back(function_tool(
        "generate_video", "Generate a video using AI.",
        {{"duration", param("integer", "Duration in seconds")}, {"prompt", param("string", "Video generation prompt")}},
        Required{"prompt"}));
  }
  std::vector<trellion::sdk::ServiceChatTool> tools;
  tools.reserve(list.size());
  for (auto& definition : list) tools.push_back(chat_tool(std::move(definition)));
  return tools;
}

}  // namespace kestrune::commands::agent::catalogue
