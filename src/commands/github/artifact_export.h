#pragma once
// Commits one stored code artifact as a file of a GitHub repository through the contents
// interface, updating the file when it exists.

#include <expected>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::github {

struct ExportArtifactArgs {
  std::string id;
  std::string owner;
  std::string repo;
  std::string path;
  std::optional<std::string> branch;
  std::optional<std::string> message;
};
inline auto describe(records::For<ExportArtifactArgs> r) {
  return r.record("ExportArtifactArgs", r.required("id", &ExportArtifactArgs::id),
                  r.required("owner", &ExportArtifactArgs::owner), r.required("repo", &ExportArtifactArgs::repo),
                  r.required("path", &ExportArtifactArgs::path), r.optional("branch", &ExportArtifactArgs::branch),
                  r.optional("message", &ExportArtifactArgs::message));
}

// The new commit's hash ("unknown" when GitHub's answer names none), or the failure's text.
std::expected<std::string, std::string> export_artifact(const ExportArtifactArgs& args, state::AppState& state,
                                                        const shell::AppHandle& app);

// Standard base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace kestrune::commands::github
