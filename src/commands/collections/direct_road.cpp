#include "commands/collections/direct_road.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace kestrune::commands::collections {
namespace {

using nlohmann::json;

// The value under `key` when `element` is an object holding it; null otherwise.
const json* member(const json& element, std::string_view key) {
  if (!element.is_object()) return nullptr;
  auto found = element.find(key);
  return found == element.end() ? nullptr : &*found;
}

std::optional<std::string> string_at(const json& element, std::string_view key) {
  const json* value = member(element, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A JSON number written as an integer that fits an unsigned 64-bit integer.
std::optional<std::uint64_t> count_at(const json& element, std::string_view key) {
  const json* value = member(element, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return std::nullopt;
}

// Digits only, one leading "+" allowed, within the unsigned 64-bit range.
std::optional<std::uint64_t> count_from_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> number_at(const json& element, std::string_view key) {
  const json* value = member(element, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::vector<json> array_at(const json& reply, std::string_view key) {
  const json* value = member(reply, key);
  if (!value || !value->is_array()) return {};
  return std::vector<json>(value->begin(), value->end());
}

}  // namespace

std::expected<net::HttpClient, std::string> build_http_client() {
  try {
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(60);
    return net::HttpClient(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to create HTTP client: ") + e.what());
  }
}

std::string_view upload_mime_type(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  std::string extension(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (extension == "md" || extension == "markdown") return "text/markdown";
  if (extension == "htm" || extension == "html") return "text/html";
  if (extension == "xml" || extension == "svg") return "text/xml";
  if (extension == "yml" || extension == "yaml") return "text/yaml";
  if (extension == "csv") return "text/csv";
  if (extension == "json") return "application/json";
  if (extension == "css" || extension == "scss" || extension == "sass" || extension == "less") return "text/css";
  return "text/plain";
}

std::vector<json> collection_elements(const json& reply) {
  if (reply.is_array()) return std::vector<json>(reply.begin(), reply.end());
  return array_at(reply, "collections");
}

std::vector<json> document_elements(const json& reply) { return array_at(reply, "documents"); }

std::vector<json> search_hit_elements(const json& reply) {
  for (std::string_view key : {"matches", "results", "data"}) {
    const json* value = member(reply, key);
    if (value && value->is_array()) return std::vector<json>(value->begin(), value->end());
  }
  return {};
}

std::vector<Collection> map_collections(const std::vector<json>& elements) {
  std::vector<Collection> collections;
  collections.reserve(elements.size());
  for (const auto& e : elements) {
    Collection c;
    c.id = string_at(e, "collection_id").value_or(string_at(e, "id").value_or(""));
    c.name = string_at(e, "collection_name").value_or(string_at(e, "name").value_or(""));
    c.description = string_at(e, "description");
    c.document_count = count_at(e, "document_count");
    c.created_at = string_at(e, "created_at");
    collections.push_back(std::move(c));
  }
  return collections;
}

std::vector<CollectionDocument> map_collection_documents(const std::vector<json>& elements) {
  static const json no_metadata = json::object();
  std::vector<CollectionDocument> documents;
  documents.reserve(elements.size());
  for (const auto& e : elements) {
    const json* found = member(e, "file_metadata");
    const json& file = found && found->is_object() ? *found : no_metadata;
    CollectionDocument d;
    d.file_id = string_at(file, "file_id").value_or("");
    d.name = string_at(file, "name").value_or("unnamed");
    if (auto text = string_at(file, "size_bytes")) {
      d.size_bytes = count_from_text(*text);
    } else {
      d.size_bytes = count_at(file, "size_bytes");
    }
    d.content_type = string_at(file, "content_type");
    d.processing_status = string_at(file, "processing_status").value_or("Unknown");
    d.document_status = string_at(e, "status").value_or("Unknown");
    d.indexed = string_at(e, "last_indexed_at").has_value();
    d.created_at = string_at(file, "created_at");
    documents.push_back(std::move(d));
  }
  return documents;
}

std::vector<const json*> dedup_by_chunk_id(const std::vector<json>& hits) {
  std::vector<const json*> kept;
  std::set<std::string> seen;
  for (const auto& hit : hits) {
    auto chunk = string_at(hit, "chunk_id");
    if (chunk && !chunk->empty() && !seen.insert(*chunk).second) continue;
    kept.push_back(&hit);
  }
  return kept;
}

std::vector<CollectionSearchResult> map_collection_search_hits(const std::vector<const json*>& hits) {
  std::vector<CollectionSearchResult> results;
  results.reserve(hits.size());
  for (const json* hit : hits) {
    CollectionSearchResult r;
    r.content = string_at(*hit, "chunk_content")
                    .value_or(string_at(*hit, "content").value_or(string_at(*hit, "text").value_or("")));
    r.score = number_at(*hit, "score");
    if (!r.score) r.score = number_at(*hit, "relevance_score");
    r.file_id = string_at(*hit, "file_id");
    r.collection_id = string_at(*hit, "collection_id");
    if (!r.collection_id) {
      const json* ids = member(*hit, "collection_ids");
      if (ids && ids->is_array() && !ids->empty() && ids->front().is_string()) r.collection_id = ids->front();
    }
    if (const json* fields = member(*hit, "fields")) {
      r.metadata = *fields;
    } else if (const json* metadata = member(*hit, "metadata")) {
      r.metadata = *metadata;
    }
    results.push_back(std::move(r));
  }
  return results;
}

}  // namespace kestrune::commands::collections
