#pragma once
// The error of every git operation, with the display text callers pass on.

#include <string>
#include <vector>

namespace tx_git {

struct GitError {
  enum class Kind {
    Io,             // git could not be started (program or folder missing) or did not finish
    Parse,          // output an operation cannot interpret
    CommandFailed,  // git ended with a non-zero status
    Other,          // a check of an operation's own, shown as its message alone
  };

  Kind kind = Kind::Io;
  std::string message;            // Io/Parse: the description; CommandFailed: git's error text
  std::vector<std::string> args;  // CommandFailed: the git arguments, in order

  static GitError io(std::string message) { return {Kind::Io, std::move(message), {}}; }
  static GitError parse(std::string message) { return {Kind::Parse, std::move(message), {}}; }
  static GitError other(std::string message) { return {Kind::Other, std::move(message), {}}; }
  // The arguments and git's error text as they may be shown: the login of an address in either
  // (a remote's, a proxy's git could not read) hidden (process::without_logins).
  static GitError command_failed(std::vector<std::string> args, std::string error_text);

  // "IO error: …", "Parse error: …", "Git command failed: git <args> — <error text>", or the
  // message alone for Other.
  std::string fmt() const;
};

}  // namespace tx_git
