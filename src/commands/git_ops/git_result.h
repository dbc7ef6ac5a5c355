#pragma once
// A git layer result as a command answers it: the value, or the error's display text alone.

#include <expected>
#include <string>
#include <utility>

#include "tx_git/git_error.h"

namespace kestrune::commands::git_ops {

template <class T>
std::expected<T, std::string> shown(std::expected<T, tx_git::GitError> result) {
  if (!result) return std::unexpected(result.error().fmt());
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*result);
}

// A confirmation text once the git work succeeded.
template <class T>
std::expected<std::string, std::string> confirmed(std::expected<T, tx_git::GitError> result, std::string text) {
  if (!result) return std::unexpected(result.error().fmt());
  return text;
}

}  // namespace kestrune::commands::git_ops
