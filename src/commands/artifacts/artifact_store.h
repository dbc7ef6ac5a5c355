#pragma once
// The code-artifact index: "artifacts/index.jsonl" under the data folder, one CodeArtifact per
// line, with stored copies in "artifacts/files". The commands read and remove only copies that
// lie inside that folder, whatever path a line names.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::artifacts {

struct CodeArtifact {
  std::string id;
  std::string session_id;
  std::string file_path;
  std::string file_name;
  std::string language;
  std::uint64_t size_bytes = 0;
  std::uint32_t line_count = 0;
  std::string timestamp;
  std::string storage_path;
};
inline auto describe(records::For<CodeArtifact> r) {
  using A = CodeArtifact;
  return r.record("CodeArtifact", r.required("id", &A::id), r.required("sessionId", &A::session_id),
                  r.required("filePath", &A::file_path), r.required("fileName", &A::file_name),
                  r.required("language", &A::language), r.required("sizeBytes", &A::size_bytes),
                  r.required("lineCount", &A::line_count), r.required("timestamp", &A::timestamp),
                  r.required("storagePath", &A::storage_path));
}

// The index file's path; makes "artifacts" and "artifacts/files" when missing.
std::expected<std::filesystem::path, std::string> index_path(const shell::AppHandle& app);

// Every readable record in file order; never fails.
std::vector<CodeArtifact> load_index(const shell::AppHandle& app);

// The first record with this id, or "Artifact not found".
std::expected<CodeArtifact, std::string> find_artifact(const shell::AppHandle& app, std::string_view id);

// The record's stored copy, resolved, when it is a regular file inside "artifacts/files"; the
// error is the cause's text alone.
std::expected<std::filesystem::path, std::string> stored_copy(const shell::AppHandle& app, const CodeArtifact& artifact);

// Rewrites the index without the records `drop` accepts (lines that do not decode stay), under
// one lock, through a temporary file; answers the records dropped. An index that exists but
// cannot be read is left alone and the call fails.
std::expected<std::vector<CodeArtifact>, std::string> remove_records(
    const shell::AppHandle& app, const std::function<bool(const CodeArtifact&)>& drop);

}  // namespace kestrune::commands::artifacts
