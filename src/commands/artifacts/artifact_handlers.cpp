// The artifact commands' handlers.
#include "commands/artifacts/artifact_command_table.h"
#include "commands/artifacts/artifact_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::artifacts {

const shell::Command list_artifacts_command = shell::bind<[](ListArtifactsArgs args, shell::AppHandle& app) {
  return list_artifacts(app, args.session_id);
}>;
const shell::Command get_artifact_content_command = shell::bind<[](ArtifactIdArgs args, shell::AppHandle& app) {
  return get_artifact_content(app, args.id);
}>;
const shell::Command export_artifact_to_file_command =
    shell::bind<[](ExportArtifactArgs args, shell::AppHandle& app) {
      return export_artifact_to_file(app, args.id, args.dest_path);
    }>;
const shell::Command generate_artifact_print_html_command =
    shell::bind<[](ArtifactIdArgs args, shell::AppHandle& app) { return generate_artifact_print_html(app, args.id); }>;
const shell::Command delete_artifact_command = shell::bind<[](ArtifactIdArgs args, shell::AppHandle& app) {
  return delete_artifact(app, args.id);
}>;
const shell::Command stream_artifact_to_desktop_command =
    shell::bind<[](ExportArtifactArgs args, state::AppState& state, shell::AppHandle& app) {
      return stream_artifact_to_desktop(app, state, args.id, args.dest_path);
    }>;

}  // namespace kestrune::commands::artifacts
