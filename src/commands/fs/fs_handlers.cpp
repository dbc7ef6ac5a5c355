// The file commands' handlers.
#include "commands/fs/fs_command_table.h"
#include "commands/fs/fs_commands.h"
#include "commands/fs/fs_recovery.h"
#include "shell/app_handle.h"
#include "shell/bind.h"

namespace kestrune::commands::fs {
namespace {

struct PathArgs {
  std::string path;
};
inline auto describe(records::For<PathArgs> r) { return r.record("FsPathArgs", r.required("path", &PathArgs::path)); }

struct ListAllArgs {
  std::string root;
  std::optional<std::uint64_t> max_results;
};
inline auto describe(records::For<ListAllArgs> r) {
  return r.record("FsListAllFilesArgs", r.required("root", &ListAllArgs::root),
                  r.optional("maxResults", &ListAllArgs::max_results));
}

struct WriteArgs {
  std::string path;
  std::string content;
};
inline auto describe(records::For<WriteArgs> r) {
  return r.record("FsWriteFileArgs", r.required("path", &WriteArgs::path), r.required("content", &WriteArgs::content));
}

struct RenameArgs {
  std::string old_path;
  std::string new_path;
};
inline auto describe(records::For<RenameArgs> r) {
  return r.record("FsRenameArgs", r.required("oldPath", &RenameArgs::old_path),
                  r.required("newPath", &RenameArgs::new_path));
}

std::expected<std::filesystem::path, std::string> data_folder(const shell::AppHandle& app) {
  auto folder = app.app_data_dir();
  if (!folder) return std::unexpected(std::string("Failed to keep the unsaved text: no data folder could be determined"));
  return *folder;
}

}  // namespace

const shell::Command fs_list_dir_command = shell::bind<[](const PathArgs& args) { return fs_list_dir(args.path); }>;
const shell::Command fs_list_all_files_command =
    shell::bind<[](const ListAllArgs& args) { return fs_list_all_files(args.root, args.max_results); }>;
const shell::Command fs_read_file_command = shell::bind<[](const PathArgs& args) { return fs_read_file(args.path); }>;
const shell::Command fs_write_file_command =
    shell::bind<[](const WriteArgs& args) { return fs_write_file(args.path, args.content); }>;
const shell::Command fs_create_file_command =
    shell::bind<[](const PathArgs& args) { return fs_create_file(args.path); }>;
const shell::Command fs_create_dir_command = shell::bind<[](const PathArgs& args) { return fs_create_dir(args.path); }>;
const shell::Command fs_rename_command =
    shell::bind<[](const RenameArgs& args) { return fs_rename(args.old_path, args.new_path); }>;
const shell::Command fs_delete_command = shell::bind<[](const PathArgs& args) { return fs_delete(args.path); }>;
const shell::Command editor_recovery_save_command =
    shell::bind<[](const EditorRecovery& args, shell::AppHandle& app) -> std::expected<void, std::string> {
      auto folder = data_folder(app);
      if (!folder) return std::unexpected(folder.error());
      return keep_unsaved(*folder, args);
    }>;
const shell::Command editor_recovery_load_command =
    shell::bind<[](shell::AppHandle& app) -> std::expected<std::optional<EditorRecovery>, std::string> {
      auto folder = app.app_data_dir();
      if (!folder) return std::nullopt;
      return kept_unsaved(*folder);
    }>;
const shell::Command editor_recovery_clear_command =
    shell::bind<[](shell::AppHandle& app) -> std::expected<void, std::string> {
      auto folder = app.app_data_dir();
      if (!folder) return {};
      return forget_unsaved(*folder);
    }>;
const shell::Command fs_search_in_files_command =
    shell::bind<[](const SearchQuery& args) { return fs_search_in_files(args); }>;

}  // namespace kestrune::commands::fs
