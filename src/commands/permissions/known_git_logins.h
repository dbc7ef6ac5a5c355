#pragma once
// The logins the app can know before any tool runs, read with git itself: those in the addresses
// of a repository's remotes, its submodules (".gitmodules" and their own settings), its
// url.<base>.insteadOf and proxies and every other setting git lists for it (the user's and the
// system's files and the includes among them), the secrets of its credential helpers and of the
// headers it sends, and the logins in the stores git's credential-store keeps. Read again
// whenever one of the files they came from, or one git would read that is not there yet, changes.

#include <string>
#include <string_view>
#include <vector>

#include "base/git_login_values.h"

namespace kestrune::commands::permissions {

// Every login known for `folder` (an empty one: the user's own settings alone) and for every
// folder named before that is still there, ordered for base::masked_logins.
std::vector<base::LoginText> known_git_logins(std::string_view folder);

// `text` with each of those logins masked (base::masked_logins); other text as it is.
std::string without_known_logins(std::string_view text, std::string_view folder);

}  // namespace kestrune::commands::permissions
