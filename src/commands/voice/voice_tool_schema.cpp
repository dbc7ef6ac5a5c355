#include "commands/voice/voice_tool_schema.h"

#include <initializer_list>
#include <string>

namespace kestrune::commands::voice {
namespace {

struct Parameter {
  const char* name;
  const char* type;
  const char* description;
  bool required;
};

nlohmann::json tool(const char* name, const char* description, std::initializer_list<Parameter> parameters) {
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  for (const auto& p : parameters) {
    nlohmann::json entry{{"type", p.type}, {"description", p.description}};
    if (std::string(p.type) == "array") entry["items"] = {{"type", "string"}};
    properties[p.name] = entry;
    if (p.required) required.push_back(p.name);
  }
  return {{"type", "function"},
          {"name", name},
          {"description", description},
          {"parameters", {{"type", "object"}, {"properties", properties}, {"required", required}}}};
}

}  // namespace

std::vector<nlohmann::json> voice_tool_schema() {
  return {
      tool("read_file", "Read a file's contents. Large files are automatically truncated \xe2\x80\x94 set full: true to bypass truncation.",
           {{"path", "string", "File path (relative to sandbox or absolute)", true},
            {"full", "boolean", "If true, return complete file without truncation (default: false)", false}}),
      tool("list_directory", "List files and directories at a given path.",
           {{"path", "string", "Directory path (relative to sandbox or absolute). Defaults to '.'.", false},
            {"recursive", "boolean", "List recursively (max 3 levels deep)", false},
            {"pattern", "string", "Optional glob pattern to filter results", false}}),
      tool("search_code",
           "Search for a pattern across files in the codebase. Returns matching lines with file paths and line numbers.",
           {{"query", "string", "Search query (regex supported)", true},
            {"path", "string", "Directory to search in (defaults to sandbox root)", false},
            {"file_pattern", "string", "Glob pattern to filter files (e.g. '*.ts', '*.rs')", false}}),
      tool("write_file", "Write content to a file. Creates the file and parent directories if they don't exist.",
           {{"path", "string", "File path to write to", true}, {"content", "string", "Content to write", true}}),
      tool("execute_command", "Execute a shell command and return its output.",
           {{"command", "string", "The command to run", true},
            {"args", "array", "Command arguments", false},
            {"working_directory", "string", "Working directory (defaults to sandbox)", false}}),
      tool("edit_file",
           "Find a code section in a file and replace it. Returns a unified diff. Set dry_run: true to preview without "
           "modifying.",
           {{"file_path", "string", "Path to the file to edit", true},
            {"search", "string", "Content to search for", true},
            {"replace", "string", "Content to replace with", true},
            {"match_mode", "string", "Match mode: 'exact', 'fuzzy', or 'regex'", false},
            {"dry_run", "boolean", "If true, show diff without modifying the file (default: false)", false}}),
      tool("save_memory_fact", "Save a fact to persistent memory for future sessions.",
           {{"content", "string", "The fact to remember", true},
            {"tags", "array", "Tags for categorization", false},
            {"scope", "string", "Scope: 'global' or a session ID", false}}),
      tool("search_memories", "Search persistent memory for previously saved facts.",
           {{"query", "string", "Search query", true},
            {"scope", "string", "Scope to search: 'global' or a session ID", false},
            {"max_results", "integer", "Maximum results to return", false}}),
      tool("move_to_trash", "Move files to the system trash (recoverable). Safer than permanent deletion.",
           {{"paths", "array", "File or directory paths to move to trash", true}}),
      tool("generate_image",
           "Generate an image from a text prompt. The image will appear in the gallery and in the voice session view.",
           {{"prompt", "string", "Detailed description of the image to generate", true},
            {"aspect_ratio", "string", "Aspect ratio: '1:1', '16:9', '9:16', '4:3', '3:4'", false},
            {"count", "integer", "Number of images to generate (1-4, default 1)", false}}),
      tool("generate_video", "Generate a short video clip from a text prompt. The video will appear in the gallery.",
           {{"prompt", "string", "Detailed description of the video to generate", true},
            {"aspect_ratio", "string", "Aspect ratio: '16:9' or '9:16'", false}}),
  };
}

}  // namespace kestrune::commands::voice
