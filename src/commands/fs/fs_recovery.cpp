/*
 * Keeps at most one unsaved editor text as a single record file in the data folder: saving
 * replaces the file atomically, reading decodes it, and forgetting removes it. The three functions
 * share only the path built by recovery_file, so all of them must go through it to meet the same
 * file.
 */
#include "commands/fs/fs_recovery.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "base/os_errors.h"

namespace kestrune::commands::fs {
namespace {

std::filesystem::path recovery_file(const std::filesystem::path& data_folder) {
  return data_folder / kRecoveryFileName;
}

}  // namespace

std::expected<void, std::string> keep_unsaved(const std::filesystem::path& data_folder,
                                              const EditorRecovery& unsaved) {
  std::error_code error;
  // A folder that already exists is no error, so this can run before each save.
  std::filesystem::create_directories(data_folder, error);
  if (error) return std::unexpected("Failed to keep the unsaved text: " + error.message());
  auto written = base::write_file_atomically(recovery_file(data_folder), records::to_text(unsaved));
  if (!written) return std::unexpected("Failed to keep the unsaved text: " + written.error());
  return {};
}

std::expected<std::optional<EditorRecovery>, std::string> kept_unsaved(const std::filesystem::path& data_folder) {
  const auto file = recovery_file(data_folder);
  std::error_code missing;
  // Only a definite "not there" means that nothing is kept. If the check itself fails, `missing`
  // is set and the open below is tried, so the trouble is reported instead of passing for an empty
  // answer.
  if (!std::filesystem::exists(file, missing) && !missing) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::unexpected("Failed to read the unsaved text kept in " + file.string() + ": " +
                           base::os_error_numbered(errno));
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto kept = records::from_text<EditorRecovery>(text);
  if (!kept)
    return std::unexpected("Failed to read the unsaved text kept in " + file.string() + ": " + kept.error());
  return std::optional<EditorRecovery>(std::move(*kept));
}

std::expected<void, std::string> forget_unsaved(const std::filesystem::path& data_folder) {
  std::error_code error;
  // Removing a file that is not there sets no error, so forgetting twice succeeds.
  std::filesystem::remove(recovery_file(data_folder), error);
  if (error) return std::unexpected("Failed to remove the kept unsaved text: " + error.message());
  base::sync_parent_folder(recovery_file(data_folder));
  return {};
}

}  // namespace kestrune::commands::fs
