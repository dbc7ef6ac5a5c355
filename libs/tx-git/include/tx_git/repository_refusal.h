#pragma once
// A repository git finds but refuses to work in, or one the user's settings hide from it, told
// apart from a folder outside any repository.

#include <optional>
#include <string_view>

#include "tx_git/git_error.h"

namespace tx_git {

// git's own error where it refuses the repository it finds from `dir`: one another user owns that
// no safe.directory names ("detected dubious ownership in repository at …", with the
// `git config --global --add safe.directory …` that lets it in), or a bare one under
// safe.bareRepository=explicit ("cannot use bare repository '…' (safe.bareRepository is
// 'explicit')"). Where GIT_CEILING_DIRECTORIES stops git's search below the repository `dir` lies
// in, git's "not a git repository" with the repository it hides and the setting that hides it.
// Nothing where git works in it, where there is no repository, or where git fails for another
// reason. git tells which: the same look with those settings lifted (every folder safe and every
// bare repository allowed on the command line, which git honours for them; the ceiling taken out
// of its environment) finds the repository only where one of them was the reason. Whatever makes
// a repository asks this first: one made in such a folder would sit inside the user's.
std::optional<GitError> refused_repository(std::string_view dir);

}  // namespace tx_git
