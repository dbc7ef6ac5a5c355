#include "tx_git/blame.h"

#include <map>

#include "tx_git/run_git.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool starts_with_hash(std::string_view line) {
  if (line.size() < 40) return false;
  for (std::size_t i = 0; i < 40; ++i)
    if (!is_hex(line[i])) return false;
  return true;
}

struct Attribution {
  std::string author;
  std::string date;
};

}  // namespace

std::vector<GitBlameLine> parse_blame(std::string_view output) {
  std::vector<GitBlameLine> lines;
  std::map<std::string, Attribution, std::less<>> by_commit;
  std::string current;
  std::uint32_t line_number = 0;
  for (auto line : output_lines(output)) {
    if (line.empty()) continue;
    if (starts_with_hash(line)) {
      const auto parts = tokens(line);
      if (parts.size() < 3) continue;
      current = std::string(parts[0]);
      line_number = read_u32(parts[2]);
    } else if (line.starts_with("author ")) {
      by_commit[current].author = std::string(line.substr(7));
    } else if (line.starts_with("author-time ")) {
      by_commit[current].date = utc_minute_text(read_u64(line.substr(12)));
    } else if (line.starts_with('\t')) {
      GitBlameLine blamed;
      blamed.commit_hash = current.substr(0, 8);
      if (auto found = by_commit.find(current); found != by_commit.end()) {
        blamed.author = found->second.author;
        blamed.date = found->second.date;
      }
      blamed.line_number = line_number;
      blamed.content = std::string(line.substr(1));
      lines.push_back(std::move(blamed));
    }
  }
  return lines;
}

std::expected<std::vector<GitBlameLine>, GitError> blame(std::string_view repo_dir, std::string_view file_path,
                                                         std::optional<std::uint32_t> first_line,
                                                         std::optional<std::uint32_t> last_line) {
  std::vector<std::string> args = {"blame", "--porcelain"};
  if (first_line && last_line) args.push_back("-L" + std::to_string(*first_line) + "," + std::to_string(*last_line));
  // "--" keeps a path that begins with "-" a path.
  args.push_back("--");
  args.push_back(std::string(file_path));
  // The name is the repository's, as the other listings give it.
  auto ran = run_git(locate_work_tree(repo_dir), args);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return parse_blame(*ran);
}

}  // namespace tx_git
