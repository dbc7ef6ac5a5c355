#pragma once
// The six "rag_" tools: retrieval corpora that the maker's AI service keeps for the user, one
// request each under "{base}/vertex/rag/", with the maker's key as bearer token.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/agent/tools/router.h"

namespace kestrune::commands::agent::executor_tools {

inline constexpr std::string_view kMakerKeyPrefix = "tai_";

struct RagFile {
  std::string id;
  std::string name;
  std::optional<std::string> display_name;
  std::optional<std::string> description;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::string> create_time;
};
struct RagCorpus {
  std::string id;
  std::string name;
  std::string display_name;
  std::optional<std::string> description;
  std::optional<std::uint64_t> rag_files_count;
  std::optional<std::string> create_time;
};
struct RagContext {
  std::string text;
  std::optional<double> score;
  std::optional<std::string> source_uri;
  std::optional<std::string> source_name;
};
struct RagUploadResult {
  std::string file_id;
  std::string name;
  std::string filename;
  std::optional<std::uint64_t> size_bytes;
};

// The key of the maker's service and the base URL, or the key-required text.
struct RagAccess {
  std::string key;
  std::string base_url;
};

namespace vertex_rag {
std::expected<std::vector<RagContext>, std::string> retrieve(const RagAccess& access, const std::string& corpus_id,
                                                             const std::string& query,
                                                             std::optional<std::uint64_t> top_k,
                                                             std::optional<double> similarity_threshold);
std::expected<std::vector<RagFile>, std::string> list_files(const RagAccess& access, const std::string& corpus_id);
std::expected<RagUploadResult, std::string> upload_file(const RagAccess& access, const std::string& corpus_id,
                                                        const std::string& file_name, const std::string& text,
                                                        std::optional<std::uint32_t> chunk_size,
                                                        std::optional<std::uint32_t> chunk_overlap);
std::expected<std::vector<RagCorpus>, std::string> list_corpora(const RagAccess& access);
std::expected<nlohmann::json, std::string> create_corpus(const RagAccess& access, const std::string& display_name,
                                                         const std::string& description);
std::expected<std::string, std::string> delete_corpus(const RagAccess& access, const std::string& corpus_id,
                                                      bool force);
}  // namespace vertex_rag

// One "rag_" tool with the key slot's value (absent: not configured) and the project folder.
std::string rag_tool(std::string_view name, const nlohmann::json& arguments, const std::optional<std::string>& key,
                     const std::string& base_url, const std::string& sandbox_path);

std::string rag_tool_handler(std::string_view name, const nlohmann::json& arguments,
                             const tools::ToolCallContext& context);

}  // namespace kestrune::commands::agent::executor_tools
