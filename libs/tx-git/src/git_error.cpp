#include "tx_git/git_error.h"

#include "base/address_user_info.h"
#include "process/secret_env.h"

namespace tx_git {

GitError GitError::command_failed(std::vector<std::string> args, std::string error_text) {
  for (auto& arg : args) arg = kestrune::base::hide_address_user_info(arg);
  return {Kind::CommandFailed, kestrune::process::without_logins(error_text), std::move(args)};
}

std::string GitError::fmt() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + message;
    case Kind::Parse: return "Parse error: " + message;
    case Kind::Other: return message;
    case Kind::CommandFailed: {
      std::string text = "Git command failed: git ";
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ' ';
        text += args[i];
      }
      text += " \u2014 ";
      text += message;
      return text;
    }
  }
  return message;
}

}  // namespace tx_git
