#include "tx_git/stash_tags.h"

#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

std::expected<void, GitError> run_dropping_output(std::string_view repo_dir, const std::vector<std::string>& args) {
  auto ran = run_git(repo_dir, args);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

std::string stash_ref(std::uint32_t index) { return "stash@{" + std::to_string(index) + "}"; }

}  // namespace

std::vector<GitStashEntry> stash_list(std::string_view repo_dir) {
  std::vector<GitStashEntry> entries;
  // Four NUL-ended records per stash: a subject may hold any other byte.
  const auto output = run_git_trimmed(repo_dir, {"stash", "list", "-z", "--format=%gd%x00%h%x00%s%x00%aI"});
  const auto records = nul_records(text_of(output));
  for (std::size_t i = 0; i + 4 <= records.size(); i += 4) {
    const std::string_view fields[] = {records[i], records[i + 1], records[i + 2], records[i + 3]};
    std::string_view name = fields[0];
    while (name.starts_with("stash@{")) name.remove_prefix(7);
    while (name.ends_with('}')) name.remove_suffix(1);
    entries.push_back({read_u32(name), std::string(fields[2]), std::string(fields[3]), std::string(fields[1])});
  }
  return entries;
}

std::expected<void, GitError> stash_save(std::string_view repo_dir, std::string_view message) {
  if (message.empty()) return run_dropping_output(repo_dir, {"stash", "push"});
  return run_dropping_output(repo_dir, {"stash", "push", "-m", std::string(message)});
}

std::expected<void, GitError> stash_apply(std::string_view repo_dir, std::uint32_t index) {
  return run_dropping_output(repo_dir, {"stash", "apply", stash_ref(index)});
}

std::expected<void, GitError> stash_drop(std::string_view repo_dir, std::uint32_t index) {
  return run_dropping_output(repo_dir, {"stash", "drop", stash_ref(index)});
}

std::optional<GitTag> parse_tag_line(std::string_view line, char separator) {
  const auto fields = split_fields(line, 4, separator);
  if (fields.size() < 2) return std::nullopt;
  GitTag tag{std::string(fields[0]), std::string(fields[1]), {}, {}};
  if (fields.size() > 2) tag.date = std::string(fields[2]);
  if (fields.size() > 3) tag.message = std::string(fields[3]);
  return tag;
}

std::vector<GitTag> tag_list(std::string_view repo_dir) {
  std::vector<GitTag> tags;
  // A tag name may hold "|" but no control character, and the subject, which may hold anything
  // but a line feed, comes last. "lstrip=2" is the name itself: the short form says "tags/v1"
  // when a branch is named "v1" too.
  const auto output = run_git_trimmed(
      repo_dir, {"tag", "-l", "--sort=-creatordate",
                 "--format=%(refname:lstrip=2)%1f%(objectname:short)%1f%(creatordate:iso)%1f%(subject)"});
  for (auto line : output_lines(text_of(output)))
    if (auto tag = parse_tag_line(line, kUnitSeparator)) tags.push_back(std::move(*tag));
  return tags;
}

std::expected<void, GitError> tag_create(std::string_view repo_dir, std::string_view name,
                                         const std::optional<std::string>& message,
                                         const std::optional<std::string>& commit) {
  std::vector<std::string> args = {"tag"};
  if (message) {
    args.push_back("-a");
    args.push_back("-m");
    args.push_back(*message);
  }
  args.push_back("--end-of-options");
  args.push_back(std::string(name));
  if (commit) args.push_back(*commit);
  return run_dropping_output(repo_dir, args);
}

}  // namespace tx_git
