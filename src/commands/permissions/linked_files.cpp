#include "commands/permissions/linked_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "commands/permissions/command_words.h"
#include "commands/permissions/other_names.h"
#include "commands/permissions/package_store.h"

namespace kestrune::commands::permissions {

std::string other_names_text(std::string_view written) {
  return command_words::in_quotes(written) +
         " is a hard link: the same file may have a name outside the project or a protected one, and an approval "
         "covers this very file only";
}

void note_other_names(const std::filesystem::path& real, const std::filesystem::path& root, std::string_view written,
                      ReadBudget& budget) {
  struct stat status {};
  if (::stat(real.c_str(), &status) == 0) note_other_names(real, status, root, written, budget);
}

namespace {

OtherNames& other_names_in(const std::filesystem::path& root, ReadBudget& budget) {
  if (!budget.other_names || budget.other_names_root != root) {
    budget.other_names = std::make_shared<OtherNames>(root, budget.key_folders());
    budget.other_names_root = root;
  }
  return *budget.other_names;
}

}  // namespace

void defer_other_names(const std::filesystem::path& real, const struct stat& status, const std::filesystem::path& root,
                       std::string_view written, ReadBudget& budget) {
  if (!S_ISREG(status.st_mode) || status.st_nlink < 2) return;
  other_names_in(root, budget).seen(real, status);
  budget.deferred_links.push_back({real, status, root, std::string(written)});
}

void settle_other_names(ReadBudget& budget) {
  auto deferred = std::move(budget.deferred_links);
  budget.deferred_links.clear();
  for (const auto& link : deferred) note_other_names(link.real, link.status, link.root, link.written, budget);
}

void note_other_names(const std::filesystem::path& real, const struct stat& status, const std::filesystem::path& root,
                      std::string_view written, ReadBudget& budget) {
  if (!S_ISREG(status.st_mode) || status.st_nlink < 2) return;
  const std::string identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  if (budget.linked_known.contains(identity)) return;
  const bool judged =
      std::ranges::any_of(budget.linked, [&](const ReadBudget::LinkedFile& f) { return f.identity == identity; });
  if (!judged) {
    bool known = is_package_store_entry(real, root, status, budget);
    if (!known) {
      known = other_names_in(root, budget).all_inside(real, status, budget.git_time_left());
    }
    if (known) {
      budget.linked_known.insert(identity);
      return;
    }
  }
  budget.linked.push_back({std::string(written), identity});
}

}  // namespace kestrune::commands::permissions
