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

std::vector<GitCommitInfo> parse_commit_records(std::string_view output) {
  const auto records = nul_records(output);
  std::vector<GitCommitInfo> commits;
  for (std::size_t i = 0; i + 5 <= records.size(); i += 5)
    commits.push_back({std::string(records[i]), std::string(records[i + 1]), std::string(records[i + 2]),
                       std::string(records[i + 3]), std::string(records[i + 4])});
  return commits;
}

}  // namespace tx_git
