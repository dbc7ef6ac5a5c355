#pragma once
// The comment character of a git run that hands a message to the program's editor: the editor
// takes out every line that begins with it (run_git_forms.h), so it must begin the lines git wrote
// into the message and none of the user's, wherever the user's own cleanup would keep them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {

// What the run may hand the editor, and what else of its reads the comment character.
struct OfferedMessages {
  std::vector<std::string> messages;  // the user's own text among what git offers
  std::string todo;                   // the todo the run's sequencer reads; its lines never comments
  // The messages hold comment lines git wrote in an earlier run (a squash that stopped): they can
  // go only with the character git wrote them in, the user's, or "#" under "auto".
  bool git_lines_inside = false;
};

// The character for the run. The user's own where their commit.cleanup strips comment lines from
// an edited message (none, "default", "strip"): git by hand takes those lines out of the user's
// text too. Otherwise ("whitespace", "verbatim", "scissors", a core.commentChar of "auto", a
// character that begins a todo line) the first of git's own "auto" candidates, "#;@!$%^&|:", that
// begins no line of the messages, so the user's lines stay as git keeps them. An error in words
// where every candidate begins one.
std::expected<char, GitError> message_comment_char(std::string_view repo_dir, const OfferedMessages& offered);

// The messages of the commits `names` name, in order; a name git does not know is left out.
std::vector<std::string> commit_messages(std::string_view repo_dir, const std::vector<std::string>& names);

// Runs git as run_git_with_env does (with `env`'s variable when given), with core.commentChar set
// to `comment` after the program's and the user's own settings.
std::expected<RawGitOutput, GitError> run_git_commenting(std::string_view repo_dir,
                                                         const std::vector<std::string>& args, char comment,
                                                         std::optional<std::pair<std::string, std::string>> env = {});

}  // namespace tx_git
