#include "tx_git/head_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tx_git {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> first_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool is_hash(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The repository folder of the work tree at `top`: .git itself, or the folder a .git file names.
std::optional<fs::path> git_folder(const fs::path& top) {
  const fs::path dot_git = top / ".git";
  std::error_code error;
  if (fs::is_directory(dot_git, error)) return dot_git;
  if (!fs::is_regular_file(dot_git, error)) return std::nullopt;
  auto line = first_line(dot_git);
  constexpr std::string_view kPrefix = "gitdir: ";
  if (!line || !line->starts_with(kPrefix)) return std::nullopt;
  fs::path named = line->substr(kPrefix.size());
  return named.is_absolute() ? named : top / named;
}

}  // namespace

std::optional<std::string> head_hash_from_files(std::string_view repo_dir) {
  const auto folder = git_folder(fs::path(repo_dir));
  if (!folder) return std::nullopt;
  auto head = first_line(*folder / "HEAD");
  if (!head) return std::nullopt;
  if (is_hash(*head)) return head;  // detached
  constexpr std::string_view kRef = "ref: refs/heads/";
  if (!head->starts_with(kRef) || head->find("..") != std::string::npos) return std::nullopt;
  // A linked work tree keeps its branches in the main repository's folder.
  fs::path common = *folder;
  if (auto named = first_line(*folder / "commondir")) {
    fs::path path(*named);
    common = path.is_absolute() ? path : *folder / path;
  }
  auto hash = first_line(common / head->substr(5));
  if (!hash || !is_hash(*hash)) return std::nullopt;
  return hash;
}

std::optional<std::string> short_hash_in_summary(std::string_view commit_output, std::string_view full_hash) {
  std::string_view line = commit_output.substr(0, commit_output.find('\n'));
  if (!line.starts_with('[')) return std::nullopt;
  // A branch name may hold "]" but not a space, so each "]" is tried in turn.
  for (std::size_t close = line.find(']'); close != std::string_view::npos; close = line.find(']', close + 1)) {
    const std::size_t space = line.rfind(' ', close);
    if (space == std::string_view::npos) continue;
    std::string_view token = line.substr(space + 1, close - space - 1);
    if (token.size() >= 4 && full_hash.starts_with(token)) return std::string(token);
  }
  return std::nullopt;
}

}  // namespace tx_git
