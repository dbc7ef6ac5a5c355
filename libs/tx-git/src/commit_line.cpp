#include "tx_git/commit_line.h"

namespace tx_git {

std::optional<GitCommitInfo> parse_commit_line(std::string_view line, char separator) {
  const auto fields = split_fields(line, 5, separator);
  if (fields.size() < 5) return std::nullopt;
  return GitCommitInfo{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                       std::string(fields[4])};
}

std::vector<GitCommitInfo> parse_commit_lines(std::string_view output, char separator) {
  std::vector<GitCommitInfo> commits;
  for (auto line : output_lines(output))
    if (auto commit = parse_commit_line(line, separator)) commits.push_back(std::move(*commit));
  return commits;
}

}  // namespace tx_git
