#include "tool_file_ops/file_ops.h"

#include <system_error>

#include "tool_file_ops/beneath.h"

namespace tool_file_ops {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

tool_error::ToolResult<FileOpsOutput> file_ops_run(const PathPolicy& policy, const FileOpsInput& input,
                                                   const std::filesystem::path& beneath) {
  using Result = tool_error::ToolResult<FileOpsOutput>;
  auto one = [&](const std::string& text, auto&& operation) -> Result {
    auto path = policy.resolve_path(text);
    if (!path) return std::unexpected(path.error());
    return operation(*path);
  };
  auto two = [&](const std::string& source_text, const std::string& destination_text, auto&& operation) -> Result {
    auto source = policy.resolve_path(source_text);
    if (!source) return std::unexpected(source.error());
    auto destination = policy.resolve_path(destination_text);
    if (!destination) return std::unexpected(destination.error());
    return operation(*source, *destination);
  };
  using Path = std::filesystem::path;
  return std::visit(
      Overloaded{
          [&](const ReadInput& in) {
            return one(in.path, [&](const Path& p) {
              return beneath.empty() ? run_read(p, in) : run_read_beneath(beneath, p, in);
            });
          },
          [&](const WriteInput& in) {
            return one(in.path, [&](const Path& p) {
              return beneath.empty() ? run_write(p, in) : run_write_beneath(beneath, p, in);
            });
          },
          [&](const CopyInput& in) {
            return two(in.source, in.destination, [&](const Path& s, const Path& d) { return run_copy(s, d, in); });
          },
          [&](const MoveInput& in) {
            return two(in.source, in.destination, [&](const Path& s, const Path& d) { return run_move(s, d, in); });
          },
          [&](const DeleteInput& in) { return one(in.path, [&](const Path& p) { return run_delete(p, in); }); },
          [&](const ListInput& in) {
            return one(in.path, [&](const Path& p) {
              return beneath.empty() ? run_list(p, in) : run_list_beneath(beneath, p, in);
            });
          },
          [&](const StatInput& in) { return one(in.path, [&](const Path& p) { return run_stat(p); }); },
          [&](const MkdirInput& in) {
            return one(in.path, [&](const Path& p) {
              return beneath.empty() ? run_mkdir(p, in) : run_mkdir_beneath(beneath, p, in);
            });
          },
          [&](const ExistsInput& in) { return one(in.path, [&](const Path& p) { return run_exists(p); }); },
      },
      input);
}

tool_error::ToolResult<FileOpsOutput> FileOpsTool::execute(const FileOpsConfig& config, const FileOpsInput& input) {
  auto policy = PathPolicy::create(config.allowed_paths, config.denied_patterns);
  if (!policy) return std::unexpected(policy.error());
  const FileOpsInput copy = input;
  if (config.beneath.empty()) return file_ops_run(*policy, copy);
  std::error_code error;
  const auto root = std::filesystem::canonical(config.beneath, error);
  if (error)
    return std::unexpected(
        tool_error::ToolError::invalid_input("Invalid allowed path '" + config.beneath + "': " + error.message()));
  return file_ops_run(*policy, copy, root);
}

}  // namespace tool_file_ops
