// The extension commands' handlers: each binds its arguments to its body.
#include "commands/extensions/builtin_extensions.h"
#include "commands/extensions/extension_runner.h"
#include "commands/extensions/extensions_command_table.h"
#include "commands/extensions/manifest.h"
#include "shell/bind.h"

namespace kestrune::commands::extensions {
namespace {

struct SaveUserExtensionArgs {
  UserExtensionManifest manifest;
};
inline auto describe(records::For<SaveUserExtensionArgs> r) {
  return r.record("SaveUserExtensionArgs", r.required("manifest", &SaveUserExtensionArgs::manifest));
}

struct DeleteUserExtensionArgs {
  std::string extension_id;
};
inline auto describe(records::For<DeleteUserExtensionArgs> r) {
  return r.record("DeleteUserExtensionArgs", r.required("extensionId", &DeleteUserExtensionArgs::extension_id));
}

struct ExecuteWidgetSourceArgs {
  WidgetDataSource source;
};
inline auto describe(records::For<ExecuteWidgetSourceArgs> r) {
  return r.record("ExecuteWidgetSourceArgs", r.required("source", &ExecuteWidgetSourceArgs::source));
}

}  // namespace

const shell::Command list_user_extensions_command = shell::bind<[]() { return load_user_extensions(); }>;
const shell::Command list_extensions_command = shell::bind<[]() { return builtin_extensions(); }>;
const shell::Command save_user_extension_command =
    shell::bind<[](const SaveUserExtensionArgs& args) { return save_user_extension(args.manifest); }>;
const shell::Command delete_user_extension_command =
    shell::bind<[](const DeleteUserExtensionArgs& args) { return delete_user_extension(args.extension_id); }>;
const shell::Command execute_widget_source_command =
    shell::bind<[](const ExecuteWidgetSourceArgs& args) { return execute_widget_source(args.source); }>;

}  // namespace kestrune::commands::extensions
