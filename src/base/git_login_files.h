#pragma once
// The files in which git keeps logins, and the logins that git's settings and listings show: the
// stores its credential helpers keep, a repository's and the user's settings, which name remotes'
// and proxies' addresses.

#include <string>
#include <string_view>

namespace kestrune::base {

// Whether `path` names a store of git's logins, by its last two components: a ".git-credentials"
// (git credential-store's file, ~/.git-credentials, and any other of that name) or a
// "git/credentials" ($XDG_CONFIG_HOME's, ~/.config/git/credentials). A glob that may match one
// (".git-cred*", as bash matches it: no leading "." from a wildcard) names one too.
bool names_credential_store(std::string_view path);

// Whether `path` names one of git's files that name remotes, proxies and logins: a repository's
// config (".git/config", a submodule's or a worktree's below ".git", "config.worktree"), the
// user's ".gitconfig" or "git/config", a ".gitmodules", a store of logins.
bool names_git_login_file(std::string_view path);

// `text` (what such a file holds, or what git lists of its settings) with the login of every
// address in it hidden (hide_address_user_info), and the login of a proxy that git's settings name
// without a scheme, as libcurl reads one (holds_proxy_login), shown as masked_proxy_address shows
// it: on a line that sets a ".proxy" key ("http.proxy=…", "proxy = …", "remote.origin.proxy …",
// after git's origin and scope columns), and with `values_only` on every other line as a whole
// (what `git config --get http.proxy` prints). The credential a line's setting is by its key goes
// too, as "***": an http.extraHeader's value after the header's name ("Authorization: ***"), a
// sendemail.smtpPass's value; and on every line the value of each "password=" to the end of its
// word (a credential helper's "echo password=…", git's credential protocol).
std::string hide_git_logins(std::string_view text, bool values_only = false);

}  // namespace kestrune::base
