#pragma once
// Retrieval corpora that the maker's AI service keeps on Vertex AI's RAG engine for the user:
// one request each under "{origin}/vertex/rag/", the maker's key as bearer token, no retries,
// a fresh client with a 120-second whole-request time-out. The page's commands, the agents'
// tools and the chat's knowledge-base step all call these.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::vertex_rag {

inline constexpr std::string_view kMakerKeyPrefix = "tai_";

struct RagCorpus {
  std::string id;
  std::string name;
  std::string display_name;
  std::optional<std::string> description;
  std::optional<std::uint64_t> rag_files_count;
  std::optional<std::string> create_time;
};
inline auto describe(records::For<RagCorpus> r) {
  return r.record("RagCorpus", r.required("id", &RagCorpus::id), r.required("name", &RagCorpus::name),
                  r.required("displayName", &RagCorpus::display_name),
                  r.optional("description", &RagCorpus::description),
                  r.optional("ragFilesCount", &RagCorpus::rag_files_count),
                  r.optional("createTime", &RagCorpus::create_time));
}

struct RagFile {
  std::string id;
  std::string name;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::string> create_time;
};
inline auto describe(records::For<RagFile> r) {
  return r.record("RagFile", r.required("id", &RagFile::id), r.required("name", &RagFile::name),
                  r.optional("displayName", &RagFile::display_name), r.optional("description", &RagFile::description),
                  r.optional("sizeBytes", &RagFile::size_bytes), r.optional("createTime", &RagFile::create_time));
}

struct RagContext {
  std::string text;
  std::optional<double> score;  // written as null when not a finite number
  std::optional<std::string> source_uri;
  std::optional<std::string> source_name;
};
inline auto describe(records::For<RagContext> r) {
  return r.record("RagContext", r.required("text", &RagContext::text), r.optional("score", &RagContext::score),
                  r.optional("sourceUri", &RagContext::source_uri),
                  r.optional("sourceName", &RagContext::source_name));
}

// The maker's service origin these requests go to: the maker's service setting, given at
// start-up (tests aim it at a fake). No trailing slash.
std::string service_origin();
void set_service_origin(std::string origin);

struct ServiceKey {
  std::string key;
  std::string origin;
};
// The maker's key (an empty one counts as set) with the origin, or "Trellion AI key (tai_)
// required for Vertex AI RAG".
std::expected<ServiceKey, std::string> service_key(const state::AppState& state);
std::string key_required_text();

// The lenient readers of the service's snake_case elements.
std::vector<RagCorpus> rag_corpora_from_json(const nlohmann::json& elements);
std::vector<RagFile> rag_files_from_json(const nlohmann::json& elements);
std::vector<RagContext> rag_contexts_from_json(const nlohmann::json& elements);

std::expected<std::vector<RagCorpus>, std::string> list_corpora(const std::string& key, const std::string& origin);
std::expected<nlohmann::json, std::string> create_corpus(const std::string& key, const std::string& origin,
                                                         const std::string& display_name,
                                                         const std::string& description);
std::expected<std::string, std::string> delete_corpus(const std::string& key, const std::string& origin,
                                                      const std::string& corpus_id, bool force);
std::expected<std::vector<RagFile>, std::string> list_files(const std::string& key, const std::string& origin,
                                                            const std::string& corpus_id);
// The file as the service stored it, its display name the name that was sent.
std::expected<RagFile, std::string> upload_file(const std::string& key, const std::string& origin,
                                                const std::string& corpus_id, const std::string& file_name,
                                                const std::string& content, std::optional<std::uint32_t> chunk_size,
                                                std::optional<std::uint32_t> chunk_overlap);
std::expected<std::string, std::string> delete_file(const std::string& key, const std::string& origin,
                                                    const std::string& corpus_id, const std::string& file_id);
std::expected<std::vector<RagContext>, std::string> retrieve(const std::string& key, const std::string& origin,
                                                             const std::string& corpus_id, const std::string& query,
                                                             std::optional<std::uint32_t> top_k,
                                                             std::optional<double> similarity_threshold);

}  // namespace kestrune::commands::vertex_rag
