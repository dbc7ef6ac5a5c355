#include "tx_git/rebase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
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

  const std::string editor = "cp " + shell_quoted(kestrune::base::to_utf8_lossy(todo->string()));
  auto ran = run_git_with_env(repo_dir, {"rebase", "-i", "--end-of-options", std::string(base)}, "GIT_SEQUENCE_EDITOR",
                              editor);
  std::error_code ignored;
  fs::remove(*todo, ignored);
  if (!ran) return std::unexpected(std::move(ran.error()));

  if (ran->exit_code == 0) return GitRebaseResult{true, decoded_trimmed(ran->out)};
  std::string error = decoded_trimmed(ran->err);
  (void)run_git_trimmed(repo_dir, {"rebase", "--abort"});
  return GitRebaseResult{false, error.empty() ? std::string("Rebase failed") : std::move(error)};
}

GitOperationProgress merge_status(std::string_view repo_dir) {
  const fs::path git_dir = fs::path(repo_dir) / ".git";
  GitOperationProgress progress;
  if (is_folder(git_dir / "rebase-merge")) {
    progress = {true, "rebase", read_count(git_dir / "rebase-merge" / "msgnum"),
                read_count(git_dir / "rebase-merge" / "end")};
  } else if (is_folder(git_dir / "rebase-apply")) {
    progress = {true, "rebase", read_count(git_dir / "rebase-apply" / "next"),
                read_count(git_dir / "rebase-apply" / "last")};
  } else {
    struct stat info {};
    if (::stat((git_dir / "MERGE_HEAD").c_str(), &info) == 0) progress = {true, "merge", 0, 0};
  }
  return progress;
}

}  // namespace tx_git
