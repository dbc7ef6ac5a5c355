#include "tx_git/message_comments.h"

#include <algorithm>

#include "process/child_process.h"
#include "tx_git/run_git.h"

namespace tx_git {
namespace {

// git's own candidates for core.commentChar=auto, in its order.
constexpr std::string_view kCandidates = "#;@!$%^&|:";

// Whether a line of `text` begins with `c`, as git's cleanup and stripspace read a comment line:
// its first byte, no blank skipped.
bool begins_a_line(std::string_view text, char c) {
  if (text.empty()) return false;
  if (text.front() == c) return true;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    if (at + 1 < text.size() && text[at + 1] == c) return true;
  return false;
}

std::string quoted_for_git(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::expected<char, GitError> message_comment_char(std::string_view repo_dir, const OfferedMessages& offered) {
  // Read as git reads them in the run: the user's files and environment, nothing of the program's.
  const std::string cleanup = run_git_trimmed(repo_dir, {"config", "--get", "commit.cleanup"}).value_or("");
  const std::string comment = run_git_trimmed(repo_dir, {"config", "--get", "core.commentChar"}).value_or("#");
  const bool one_character = comment.size() == 1;
  const bool strips = cleanup.empty() || cleanup == "default" || cleanup == "strip";
  const auto todo_reads = [&](char c) { return begins_a_line(offered.todo, c); };
  if (offered.git_lines_inside) {
    const char written = one_character ? comment.front() : '#';
    if (!todo_reads(written)) return written;
  }
  if (strips && one_character && !todo_reads(comment.front())) return comment.front();
  for (char c : kCandidates) {
    const bool in_a_message =
        std::ranges::any_of(offered.messages, [&](const std::string& message) { return begins_a_line(message, c); });
    if (!in_a_message && !todo_reads(c)) return c;
  }
  return std::unexpected(GitError::other(
      "No comment character is left for the message git hands over: each of # ; @ ! $ % ^ & | : begins a line of "
      "it, and the commit would lose that line or keep git's help text."));
}

std::vector<std::string> commit_messages(std::string_view repo_dir, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::vector<std::string> args = {"log", "-z", "--no-walk=unsorted", "--ignore-missing", "--format=%B",
                                   "--end-of-options"};
  args.insert(args.end(), names.begin(), names.end());
  const auto listed = run_git_for_path(repo_dir, args);
  std::vector<std::string> messages;
  if (!listed) {
    // One name git cannot take alone (a short one that is ambiguous) fails the whole run.
    if (names.size() > 1)
      for (const auto& name : names)
        for (auto& message : commit_messages(repo_dir, {name})) messages.push_back(std::move(message));
    return messages;
  }
  std::string_view rest = *listed;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    messages.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return messages;
}

std::expected<RawGitOutput, GitError> run_git_commenting(std::string_view repo_dir,
                                                         const std::vector<std::string>& args, char comment,
                                                         std::optional<std::pair<std::string, std::string>> env) {
  namespace process = kestrune::process;
  process::RunOptions options = quiet_git_options(repo_dir);
  // The last GIT_CONFIG_PARAMETERS the runner set holds the user's settings and the program's;
  // git reads them in order and the last one read wins.
  const auto parameters = std::ranges::find_if(options.env.rbegin(), options.env.rend(), [](const auto& change) {
    return change.name == "GIT_CONFIG_PARAMETERS" && change.value.has_value();
  });
  const std::string setting = quoted_for_git("core.commentChar") + "=" + quoted_for_git(std::string(1, comment));
  if (parameters != options.env.rend())
    *parameters->value += " " + setting;
  else
    options.env.push_back({"GIT_CONFIG_PARAMETERS", setting});
  if (env) options.env.push_back({env->first, env->second});
  return run_git_raw(args, options);
}

}  // namespace tx_git
