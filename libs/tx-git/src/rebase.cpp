#include "tx_git/rebase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "tx_git/message_comments.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

namespace fs = std::filesystem;

bool is_commit_hash(std::string_view text) {
  if (text.size() < 4 || text.size() > 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// `text` as one word for the shell.
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// A new, empty file of our own in the temporary folder.
std::expected<fs::path, std::string> make_todo_file() {
  std::error_code error;
  auto folder = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (folder / "tx-git-rebase-todo-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  ::close(fd);
  return fs::path(pattern);
}

bool is_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint32_t read_count(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::ostringstream text;
  text << in.rdbuf();
  return read_u32(kestrune::base::trim_whitespace(text.str()));
}

std::string decoded_trimmed(std::string_view bytes) {
  return std::string(kestrune::base::trim_whitespace(kestrune::base::to_utf8_lossy(bytes)));
}

// The user's own text among what the rebase hands the editor: the messages of each run of steps a
// squash melds, from the commit it melds into (a fixup's message git offers as comment lines of
// its own).
OfferedMessages squashed_messages(std::string_view repo_dir, const std::vector<RebaseAction>& steps) {
  std::vector<std::string> offered;
  std::vector<std::string> run;  // the commit melded into, then the squashes so far
  bool squashed = false;
  const auto close_run = [&] {
    if (squashed) offered.insert(offered.end(), run.begin(), run.end());
    run.clear();
    squashed = false;
  };
  for (const auto& step : steps) {
    // As the todo writes it: an action it does not know is a pick.
    if (step.action == "drop") continue;
    if (step.action == "squash") {
      run.push_back(step.sha);
      squashed = true;
    } else if (step.action != "fixup") {
      close_run();
      run.push_back(step.sha);
    }
  }
  close_run();
  return {commit_messages(repo_dir, offered), rebase_todo_text(steps), false};
}

}  // namespace

std::string rebase_todo_text(const std::vector<RebaseAction>& steps) {
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& action = steps[i].action;
    const bool known = action == "pick" || action == "drop" || action == "fixup" || action == "squash";
    if (i > 0) text += '\n';
    text += (known ? action : std::string("pick")) + " " + steps[i].sha;
  }
  return text + "\n";
}

std::expected<GitRebaseResult, GitError> rebase_interactive(std::string_view repo_dir, std::string_view base,
                                                            const std::vector<RebaseAction>& steps) {
  // A step is a bare hash: a line feed in it would add a line (an exec) of its own.
  for (const auto& step : steps)
    if (!is_commit_hash(step.sha)) return std::unexpected(GitError::other("Invalid rebase step: " + step.sha));

  auto todo = make_todo_file();
  if (!todo) return std::unexpected(GitError::io("Failed to write rebase todo: " + todo.error()));
  {
    std::ofstream out(*todo, std::ios::binary | std::ios::trunc);
    out << rebase_todo_text(steps);
    out.flush();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      fs::remove(*todo, ignored);
      return std::unexpected(GitError::io("Failed to write rebase todo: " + reason));
    }
  }

  // The file's name as it is: the temporary folder's need not be UTF-8.
  const std::string editor = "cp " + shell_quoted(todo->string());
  std::error_code ignored;
  const auto comment = message_comment_char(repo_dir, squashed_messages(repo_dir, steps));
  if (!comment) {
    fs::remove(*todo, ignored);
    return std::unexpected(comment.error());
  }
  auto ran = run_git_commenting(repo_dir, {"rebase", "-i", "--end-of-options", std::string(base)}, *comment,
                                std::pair<std::string, std::string>("GIT_SEQUENCE_EDITOR", editor));
  fs::remove(*todo, ignored);
  if (!ran) return std::unexpected(std::move(ran.error()));

  if (ran->exit_code == 0) return GitRebaseResult{true, decoded_trimmed(ran->out)};
  // git gives some reasons on standard output alone.
  std::string error = decoded_trimmed(ran->err);
  if (error.empty()) error = decoded_trimmed(ran->out);
  (void)run_git_trimmed(repo_dir, {"rebase", "--abort"});
  return GitRebaseResult{false, error.empty() ? std::string("Rebase failed") : std::move(error)};
}

namespace {

// The paths git gives for state files `names` of the repository at `repo_dir` (relative ones
// joined to it); nothing when git fails or its answer does not read.
std::vector<fs::path> state_paths(std::string_view repo_dir, const std::vector<std::string_view>& names) {
  std::vector<std::string> args = {"rev-parse"};
  for (auto name : names) {
    args.emplace_back("--git-path");
    args.emplace_back(name);
  }
  // Undecoded: the folder's name need not be UTF-8.
  const auto output = run_git_for_path(repo_dir, args);
  if (!output) return {};
  // One path per line, each ending in the name asked for. All of these lie in the work tree's
  // own git folder, so they share one folder part, and the lengths give it even when the folder's
  // path holds a line feed.
  std::size_t names_length = 0;
  for (auto name : names) names_length += name.size();
  const std::size_t total = output->size() + 1;  // the last line feed was trimmed
  if (total < names_length + names.size() || (total - names_length - names.size()) % names.size() != 0) return {};
  const std::size_t folder_length = (total - names_length - names.size()) / names.size();
  std::vector<fs::path> paths;
  std::string_view rest = *output;
  for (auto name : names) {
    const auto line = rest.substr(0, std::min(rest.size(), folder_length + name.size()));
    if (!line.ends_with(name) || line.substr(0, folder_length) != output->substr(0, folder_length)) return {};
    const fs::path path(line);
    paths.push_back(path.is_absolute() ? path : fs::path(repo_dir) / path);
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  return paths;
}

bool state_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

namespace {

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// The user's own text among what a continued rebase may hand the editor: the message of the
// commit it stopped at (the message file, and HEAD's for a commit the user amends), and those of
// the commits its todo has left, any of which a squash or a reword may offer.
OfferedMessages continued_messages(std::string_view repo_dir) {
  OfferedMessages offered;
  const auto paths = state_paths(repo_dir, {"rebase-merge/message", "rebase-merge/git-rebase-todo",
                                            "rebase-merge/current-fixups"});
  if (paths.size() != 3) return offered;
  offered.messages.push_back(file_text(paths[0]));
  offered.todo = file_text(paths[1]);
  // A squash under way: the message file holds git's lines from the run that stopped.
  offered.git_lines_inside = !kestrune::base::trim_whitespace(file_text(paths[2])).empty();
  std::vector<std::string> names = {"HEAD"};
  std::istringstream todo(offered.todo);
  for (std::string word; todo >> word;)
    if (is_commit_hash(word)) names.push_back(word);
  for (auto& message : commit_messages(repo_dir, names)) offered.messages.push_back(std::move(message));
  return offered;
}

}  // namespace

std::expected<std::string, GitError> rebase_continue(std::string_view repo_dir) {
  const auto comment = message_comment_char(repo_dir, continued_messages(repo_dir));
  if (!comment) return std::unexpected(comment.error());
  const std::vector<std::string> args = {"rebase", "--continue"};
  auto ran = run_git_commenting(repo_dir, args, *comment);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->exit_code == 0) return decoded_trimmed(ran->out);
  std::string error = decoded_trimmed(ran->err);
  if (error.empty()) error = decoded_trimmed(ran->out);
  if (error.empty()) error = "Git command failed";
  return std::unexpected(GitError::command_failed(args, std::move(error)));
}

GitOperationProgress merge_status(std::string_view repo_dir) {
  // git names the state files: in a linked work tree they lie in its folder below the main
  // repository's git folder, not in a ".git" folder of its own (there ".git" is a file).
  const auto paths =
      state_paths(repo_dir, {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"});
  GitOperationProgress progress;
  if (paths.size() != 5) return progress;
  if (is_folder(paths[0])) {
    progress = {true, "rebase", read_count(paths[0] / "msgnum"), read_count(paths[0] / "end")};
  } else if (is_folder(paths[1])) {
    progress = {true, "rebase", read_count(paths[1] / "next"), read_count(paths[1] / "last")};
  } else if (state_exists(paths[2])) {
    progress = {true, "merge", 0, 0};
  } else if (state_exists(paths[3])) {
    progress = {true, "cherry-pick", 0, 0};
  } else if (state_exists(paths[4])) {
    progress = {true, "revert", 0, 0};
  }
  return progress;
}

}  // namespace tx_git
