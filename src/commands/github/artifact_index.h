#pragma once
// The artifact index as the export reads it: the records agents and chats saved, each with the
// path of its stored copy. The index itself belongs to the artifact store; the export reaches it
// only through this loader, which the store (and tests) may replace.

#include <functional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::github {

// The fields of an index record the export uses.
struct CodeArtifact {
  std::string id;
  std::string file_name;
  std::string storage_path;
};
inline auto describe(records::For<CodeArtifact> r) {
  return r.record("CodeArtifactRef", r.required("id", &CodeArtifact::id),
                  r.required("fileName", &CodeArtifact::file_name),
                  r.required("storagePath", &CodeArtifact::storage_path));
}

using ArtifactIndexLoader = std::function<std::vector<CodeArtifact>(const shell::AppHandle&)>;

// Every record of the index in file order; never fails.
std::vector<CodeArtifact> load_artifact_index(const shell::AppHandle& app);

// Replaces the loader (nullptr puts the built-in one back).
void set_artifact_index_loader(ArtifactIndexLoader loader);

// The built-in loader: "artifacts/index.jsonl" in the application data folder, one record per
// line; blank lines and lines that do not read are skipped, a missing file gives no records.
std::vector<CodeArtifact> read_artifact_index_file(const shell::AppHandle& app);

}  // namespace kestrune::commands::github
