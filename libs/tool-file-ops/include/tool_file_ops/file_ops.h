#pragma once
// One file-system operation per call, every path through the path policy first: read, write,
// copy, move, delete, list, stat, mkdir, exists. Writes go through a temporary file in the same
// folder and a rename; a move across file systems copies and then removes.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tool_error/tool_error.h"
#include "tool_file_ops/path_policy.h"

namespace tool_file_ops {

struct ReadInput {
  std::string path;
  std::uint64_t max_size = 10 * 1024 * 1024;
  bool binary = false;
};
struct WriteInput {
  std::string path;
  std::string content;
  bool binary = false;  // content is base64
  bool create_dirs = false;
  bool append = false;
};
struct CopyInput {
  std::string source;
  std::string destination;
  bool overwrite = false;
  bool recursive = false;
};
struct MoveInput {
  std::string source;
  std::string destination;
  bool overwrite = false;
};
struct DeleteInput {
  std::string path;
  bool recursive = false;
};
struct ListInput {
  std::string path;
  std::optional<std::string> pattern;
  std::size_t max_depth = 1;
  bool include_hidden = false;
  bool recursive = false;
};
struct StatInput {
  std::string path;
};
struct MkdirInput {
  std::string path;
  bool recursive = false;
};
struct ExistsInput {
  std::string path;
};

using FileOpsInput =
    std::variant<ReadInput, WriteInput, CopyInput, MoveInput, DeleteInput, ListInput, StatInput, MkdirInput, ExistsInput>;

struct ReadOutput {
  std::string path, content;
  std::uint64_t size = 0;
  bool binary = false;
};
struct WriteOutput {
  std::string path;
  std::uint64_t bytes_written = 0;
};
struct CopyOutput {
  std::string source, destination;
  std::uint64_t files_copied = 0;
};
struct MoveOutput {
  std::string source, destination;
};
struct DeleteOutput {
  std::string path;
  std::uint64_t items_deleted = 0;
};
struct ListEntry {
  std::string path, name;
  bool is_file = false, is_dir = false;
  std::uint64_t size = 0;
};
struct ListOutput {
  std::string path;
  std::vector<ListEntry> entries;
  std::uint64_t total_count = 0;
};
struct StatOutput {
  std::string path;
  bool exists = false, is_file = false, is_dir = false, is_symlink = false;
  std::uint64_t size = 0;
  bool readonly = false;
  std::optional<std::uint64_t> modified, created;
};
struct MkdirOutput {
  std::string path;
  bool created = false;
};
struct ExistsOutput {
  std::string path;
  bool exists = false, is_file = false, is_dir = false;
};

using FileOpsOutput = std::variant<ReadOutput, WriteOutput, CopyOutput, MoveOutput, DeleteOutput, ListOutput,
                                   StatOutput, MkdirOutput, ExistsOutput>;

// {"result_type": "read", "path": ..., ...} with the members in their record order.
nlohmann::ordered_json to_json(const FileOpsOutput& output);

// With `beneath` (a sandbox's host folder, a real path) read, write, list and mkdir open their
// paths beneath it (tool_file_ops/beneath.h).
tool_error::ToolResult<FileOpsOutput> file_ops_run(const PathPolicy& policy, const FileOpsInput& input,
                                                   const std::filesystem::path& beneath = {});

struct FileOpsConfig {
  std::vector<std::string> allowed_paths;
  std::vector<std::string> denied_patterns;
  // A sandbox run's host folder: the paths are opened beneath it. Empty outside a sandbox.
  std::string beneath;
};

class FileOpsTool {
 public:
  // A fresh policy from the configuration on every call, then the operation.
  static tool_error::ToolResult<FileOpsOutput> execute(const FileOpsConfig& config, const FileOpsInput& input);
};

// The operations, each given its input's paths already through the policy.
tool_error::ToolResult<FileOpsOutput> run_read(const std::filesystem::path& path, const ReadInput& input);
tool_error::ToolResult<FileOpsOutput> run_write(const std::filesystem::path& path, const WriteInput& input);
tool_error::ToolResult<FileOpsOutput> run_copy(const std::filesystem::path& source,
                                               const std::filesystem::path& destination, const CopyInput& input);
tool_error::ToolResult<FileOpsOutput> run_move(const std::filesystem::path& source,
                                               const std::filesystem::path& destination, const MoveInput& input);
tool_error::ToolResult<FileOpsOutput> run_delete(const std::filesystem::path& path, const DeleteInput& input);
tool_error::ToolResult<FileOpsOutput> run_list(const std::filesystem::path& path, const ListInput& input);
tool_error::ToolResult<FileOpsOutput> run_stat(const std::filesystem::path& path);
tool_error::ToolResult<FileOpsOutput> run_mkdir(const std::filesystem::path& path, const MkdirInput& input);
tool_error::ToolResult<FileOpsOutput> run_exists(const std::filesystem::path& path);

}  // namespace tool_file_ops
