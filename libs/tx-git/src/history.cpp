#include "tx_git/history.h"

#include "base/utf8.h"
#include "tx_git/changes.h"
#include "tx_git/commit_line.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

std::vector<std::string> split_every(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  while (true) {
    const std::size_t at = text.find(separator);
    items.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return items;
}

}  // namespace

std::expected<void, GitError> create_branch(std::string_view repo_dir, std::string_view name,
                                            const std::optional<std::string>& start_point) {
  // The name is the value of -b. A start point could be read as an option, and checkout takes a
  // value after "--end-of-options" for a path, so that form goes through switch.
  std::vector<std::string> args = {"checkout", "-b", std::string(name)};
  if (start_point) args = {"switch", "-c", std::string(name), "--end-of-options", *start_point};
  auto ran = run_git(repo_dir, args);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

std::vector<GitBranch> list_branches(std::string_view repo_dir) {
  const auto current = run_git_trimmed(repo_dir, {"rev-parse", "--abbrev-ref", "HEAD"});
  std::vector<GitBranch> branches;
  const auto locals = run_git_trimmed(repo_dir, {"branch", "--format=%(refname:short)"});
  for (auto line : output_lines(text_of(locals))) {
    if (line.empty()) continue;
    branches.push_back({std::string(line), current && line == *current, false});
  }
  // Only a symbolic ref (the remote's HEAD) is hidden, so a branch named "fix-HEAD" still shows.
  const auto remotes = run_git_trimmed(
      repo_dir, {"branch", "-r", std::string("--format=%(refname:short)") + kUnitSeparator + "%(symref)"});
  for (auto line : output_lines(text_of(remotes))) {
    const auto fields = split_fields(line, 2, kUnitSeparator);
    if (fields[0].empty() || (fields.size() == 2 && !fields[1].empty())) continue;
    branches.push_back({std::string(fields[0]), false, true});
  }
  return branches;
}

std::vector<GitCommitInfo> log(std::string_view repo_dir, std::uint32_t limit) {
  return parse_commit_lines(
      run_git_trimmed(repo_dir, {"log", "-" + std::to_string(limit), std::string(kCommitFormat)}).value_or(""));
}

std::optional<GitGraphCommit> parse_graph_line(std::string_view line, char separator) {
  const auto fields = split_fields(line, 7, separator);
  if (fields.size() < 7) return std::nullopt;
  GitGraphCommit commit{std::string(fields[0]),
                        std::string(fields[1]),
                        std::string(fields[4]),
                        std::string(fields[5]),
                        std::string(fields[6]),
                        split_every(fields[2], " "),
                        {}};
  for (auto& ref : split_every(fields[3], ", ")) commit.refs.emplace_back(kestrune::base::trim_whitespace(ref));
  return commit;
}

std::vector<GitGraphCommit> log_graph(std::string_view repo_dir, std::uint32_t limit) {
  const auto output = run_git_trimmed(
      repo_dir, {"log", "--all", "-" + std::to_string(limit), "--format=%H%x1f%h%x1f%P%x1f%D%x1f%s%x1f%an%x1f%aI"});
  std::vector<GitGraphCommit> commits;
  for (auto line : output_lines(text_of(output)))
    if (auto commit = parse_graph_line(line, kUnitSeparator)) commits.push_back(std::move(*commit));
  return commits;
}

std::expected<GitCommitDetail, GitError> show_commit(std::string_view repo_dir, std::string_view revision) {
  auto meta = run_git(repo_dir, {"log", "-1", std::string(kCommitFormat), "--end-of-options", std::string(revision)});
  if (!meta) return std::unexpected(std::move(meta.error()));
  const auto fields = split_fields(*meta, 5, kUnitSeparator);
  if (fields.size() < 5) return std::unexpected(GitError::parse("Failed to parse commit metadata"));
  GitCommitDetail detail{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                         std::string(fields[3]), std::string(fields[4]), {}};
  const auto numstat = run_git_trimmed(
      repo_dir, {"diff-tree", "--numstat", "-r", "--no-commit-id", "--end-of-options", std::string(revision)});
  for (auto line : output_lines(text_of(numstat)))
    if (auto file = parse_numstat_line(line, "M")) detail.files.push_back(std::move(*file));
  return detail;
}

}  // namespace tx_git
