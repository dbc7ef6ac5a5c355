#pragma once
// Many local files into one corpus in a single request: the files are read as text and posted
// together to the RAG ingestion service's "/ingest" with a Google identity token from gcloud;
// the service streams its progress back, each record relayed to the page as
// "rag-bulk-progress". The command answers when the stream ends.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::vertex_rag {

inline constexpr std::string_view kBulkProgressEvent = "rag-bulk-progress";

struct BulkProgressEvent {
  std::string type;
  std::optional<std::string> file;
  std::optional<std::uint32_t> index;
  std::optional<std::uint32_t> total;
  std::optional<std::uint32_t> uploaded;
  std::optional<std::uint32_t> errors;
  std::optional<std::uint32_t> skipped;
  std::optional<std::string> message;
  std::optional<double> rate;  // written as null when not a finite number
};
inline auto describe(records::For<BulkProgressEvent> r) {
  using R = BulkProgressEvent;
  return r.record("BulkProgressEvent", r.required("type", &R::type), r.defaulted("file", &R::file),
                  r.defaulted("index", &R::index), r.defaulted("total", &R::total),
                  r.defaulted("uploaded", &R::uploaded), r.defaulted("errors", &R::errors),
                  r.defaulted("skipped", &R::skipped), r.defaulted("message", &R::message),
                  r.defaulted("rate", &R::rate));
}

inline constexpr shell::PageEvent<BulkProgressEvent> kBulkProgress{kBulkProgressEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kBulkProgress)};

struct BulkUploadArgs {
  std::string corpus_id;
  std::vector<std::string> file_paths;
  std::string base_dir;
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::uint32_t> chunk_overlap;
};
inline auto describe(records::For<BulkUploadArgs> r) {
  using R = BulkUploadArgs;
  return r.record("BulkUploadArgs", r.required("corpusId", &R::corpus_id), r.required("filePaths", &R::file_paths),
                  r.required("baseDir", &R::base_dir), r.optional("chunkSize", &R::chunk_size),
                  r.optional("chunkOverlap", &R::chunk_overlap));
}

// Where the ingestion service is (no default: the service is the user's own deployment) and how
// long gcloud may take to print a token.
struct BulkUploadSettings {
  std::optional<std::string> ingest_address;
  std::chrono::milliseconds gcloud_timeout = std::chrono::seconds(60);
  std::string gcloud_program = "gcloud";
};
BulkUploadSettings bulk_upload_settings();
void set_bulk_upload_settings(BulkUploadSettings settings);

// The file's name under the base folder: the folder's text removed as a plain prefix, then
// every leading "/".
std::string name_under_base(std::string_view path, std::string_view base_dir);

// Reads every file, asks gcloud for a token, posts the files and relays the progress stream.
std::expected<void, std::string> rag_bulk_upload(const BulkUploadArgs& args, shell::AppHandle& app);

}  // namespace kestrune::commands::vertex_rag
