#include "commands/agent/executor_tools/file_tools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/fill.h"
#include "base/formatting.h"
#include "base/text_lines.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "tools/tool_results.h"
#include "tools/join_lines.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/permissions/tool_guards.h"
#include "tool_code_search/code_search.h"
#include "tool_file_ops/file_ops.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;
namespace fs = std::filesystem;

constexpr std::uint64_t kMaxReadBytes = 10 * 1024 * 1024;
constexpr std::size_t kIndentSampleLines = 20;
constexpr std::size_t kMaxSearchResults = 100;
constexpr std::uint64_t kDefaultSearchContext = 2;
constexpr std::uint64_t kMaxSearchContext = 10;

// Build, dependency and generated folders a listing leaves out.
const std::vector<std::string> kListingDenied = {
    "**/node_modules/**", "**/target/**",   "**/.git/**",       "**/dist/**",        "**/.next/**",
    "**/build/**",        "**/vendor/**",   "**/venv/**",       "**/.venv/**",       "**/env/**",
    "**/__pycache__/**",  "**/.cache/**",   "**/.turbo/**",     "**/coverage/**",    "**/.output/**",
    "**/.nuxt/**",        "**/.svelte-kit/**", "**/*.min.js",   "**/*.min.css",      "**/*.map"};

tool_file_ops::FileOpsConfig project_only(const tools::ExecutorContext& context,
                                          std::vector<std::string> denied = {}) {
  return {{context.sandbox_path}, std::move(denied), context.in_sandbox ? context.sandbox_path : std::string()};
}

std::string other_kind_json(const tool_file_ops::FileOpsOutput& output) {
  try {
    return tool_file_ops::to_json(output).dump();
  } catch (...) {
    return {};
  }
}

// A file of several names whose other names are not known to be harmless is no read of the
// project, as the guard has it: the file tools cannot ask.
std::optional<std::string> other_names_refusal(const std::string& path, const tools::ExecutorContext& context) {
  const auto refused =
      permissions::resolved_path_verdict("read_file", nlohmann::json({{"path", path}}).dump(), context.sandbox_path);
  if (!refused) return std::nullopt;
  return refused->reason;
}

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::string listing_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + "B";
  if (bytes < 1024 * 1024) return one_decimal(static_cast<double>(bytes) / 1024.0) + "KB";
  return one_decimal(static_cast<double>(bytes) / (1024.0 * 1024.0)) + "MB";
}

std::string read_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto path = tools::resolve_sandbox_path(args::text(arguments, "path"), context.sandbox_path);
  const std::uint64_t offset = std::max<std::uint64_t>(args::count(arguments, "offset", 1), 1);
  const auto limit = args::optional_count(arguments, "limit");
  const bool line_numbers = args::flag(arguments, "line_numbers", false);
  const bool ranged = limit.has_value() || offset >= 2;

  if (auto refused = other_names_refusal(path, context)) return "Error reading file: " + *refused;
  tool_file_ops::ReadInput input;
  input.path = path;
  input.max_size = kMaxReadBytes;
  auto result = tool_file_ops::FileOpsTool::execute(project_only(context), input);
  if (!result) return tools::failure_text("Error reading file: ", result.error().display());
  const auto* read = std::get_if<tool_file_ops::ReadOutput>(&*result);
  if (!read) return other_kind_json(*result);

  const auto indent = edit_tools::detect_indentation(read->content, kIndentSampleLines);
  const std::string note =
      base::fill("\n [indent: {} size={} endings={}]", indent.style, indent.size, indent.line_endings);
  const auto lines = base::split_lines(read->content);
  const std::size_t total = lines.size();
  const std::size_t first = std::min<std::uint64_t>(offset - 1, total);
  const std::size_t end =
      limit ? first + static_cast<std::size_t>(std::min<std::uint64_t>(*limit, total - first)) : total;
  const std::string body = utilities::join_lines(read->content, offset, limit, line_numbers);
  if (ranged)
    return base::fill("── {} (lines {}-{} of {}, {} bytes total){} ──\n{}", read->path, first + 1, end, total,
                       read->size, note, body);
  return base::fill("── {} ({} bytes){} ──\n{}", read->path, read->size, note, body);
}

std::string write_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  // Every writer's ".git" rule; a path out of the project is the file toolkit's own refusal.
  if (auto writable = tools::confine_write_to_project(args::text(arguments, "path"), context.sandbox_path);
      !writable && writable.error() == tools::kGitFolderRefusal)
    return "Error writing file: " + writable.error();
  tool_file_ops::WriteInput input;
  input.path = tools::resolve_sandbox_path(args::text(arguments, "path"), context.sandbox_path);
  input.content = args::text(arguments, "content");
  input.create_dirs = true;
  auto result = tool_file_ops::FileOpsTool::execute(project_only(context), input);
  if (!result) return tools::failure_text("Error writing file: ", result.error().display());
  const auto* written = std::get_if<tool_file_ops::WriteOutput>(&*result);
  if (!written) return other_kind_json(*result);
  return base::fill("Wrote {} bytes to {}", written->bytes_written, written->path);
}

std::string list_directory_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  tool_file_ops::ListInput input;
  input.path = tools::resolve_sandbox_path(args::text(arguments, "path", "."), context.sandbox_path);
  input.recursive = args::flag(arguments, "recursive", false);
  input.pattern = args::optional_text(arguments, "pattern");
  input.max_depth = input.recursive ? 3 : 1;
  auto result = tool_file_ops::FileOpsTool::execute(project_only(context, kListingDenied), input);
  if (!result) return tools::failure_text("Error listing directory: ", result.error().display());
  const auto* listed = std::get_if<tool_file_ops::ListOutput>(&*result);
  if (!listed) return other_kind_json(*result);
  // The toolkit checks the listed folder; its entries are filtered here, a folder also by what
  // lies below it ("**/node_modules/**" names the folder's content).
  auto policy = tool_file_ops::PathPolicy::create({context.sandbox_path}, kListingDenied);
  std::vector<const tool_file_ops::ListEntry*> shown;
  for (const auto& entry : listed->entries) {
    const std::string full = listed->path + "/" + entry.path;
    const bool denied = policy && (!policy->check_pattern_text(full, full) ||
                                   (entry.is_dir && !policy->check_pattern_text(full + "/-", full)));
    if (!denied) shown.push_back(&entry);
  }
  std::string out = base::fill("{}  ({} entries)", listed->path, shown.size());
  for (const auto* entry_pointer : shown) {
    const auto& entry = *entry_pointer;
    if (entry.is_dir)
      out += base::fill("\n  d  {}/", entry.name);
    else
      out += base::fill("\n  f  {}  {}", entry.name, listing_size(entry.size));
  }
  return out;
}

std::string search_code_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  tool_code_search::CodeSearchInput input;
  input.pattern = args::text(arguments, "pattern");
  input.path = tools::resolve_sandbox_path(args::text(arguments, "path", "."), context.sandbox_path);
  input.extensions = args::text_list(arguments, "extensions");
  // The catalogue offers "file_glob"; it narrows the files searched like an include glob.
  if (auto glob = args::optional_text(arguments, "file_glob"); glob && !glob->empty())
    input.include_globs.push_back(*glob);
  const std::size_t lines = std::min(args::count(arguments, "context_lines", kDefaultSearchContext), kMaxSearchContext);
  input.context_before = lines;
  input.context_after = lines;
  input.max_results = kMaxSearchResults;
  input.respect_gitignore = true;
  input.include_hidden = false;
  input.case_insensitive = args::flag(arguments, "case_insensitive", false);
  input.files_with_matches = false;
  input.whole_word = false;
  input.count_only = false;
  auto result = tool_code_search::CodeSearchTool::execute(project_only(context), input);
  if (!result) return tools::failure_text("Error searching code: ", result.error().display());

  std::string out =
      base::fill("{} matches in {} files (searched {})", result->total_matches, result->files_matched,
                  result->files_searched);
  if (result->truncated) out += "\n" + std::string(tools::kResultsTruncated);
  std::vector<std::string> left_out;
  std::map<std::string, bool> refused;  // by the file's name in the results
  for (const auto& match : result->matches) {
    auto [known, added] = refused.try_emplace(match.file, false);
    if (added) {
      const std::string full = match.file.empty() ? input.path : (fs::path(input.path) / match.file).string();
      known->second = other_names_refusal(full, context).has_value();
      if (known->second) left_out.push_back("'" + match.file + "'");
    }
    if (known->second) continue;
    const std::uint64_t before = match.context_before.size();
    std::uint64_t number = match.line_number > before ? match.line_number - before : 0;
    for (const auto& line : match.context_before) out += base::fill("\n  {}:{}- {}", match.file, number++, line);
    out += base::fill("\n  {}:{}:  {}", match.file, match.line_number, match.line);
    number = match.line_number + 1;
    for (const auto& line : match.context_after) out += base::fill("\n  {}:{}- {}", match.file, number++, line);
  }
  if (!left_out.empty()) {
    out += "\nLeft out, as hard links whose file may have a name outside the project or a protected one:";
    for (std::size_t i = 0; i < left_out.size(); ++i) out += (i == 0 ? " " : ", ") + left_out[i];
  }
  return out;
}

}  // namespace kestrune::commands::agent::executor_tools
