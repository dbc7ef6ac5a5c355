#pragma once
// What the collections bodies share when they talk to xAI's collections, files and documents
// search interfaces directly: the HTTP client, the content type of an uploaded file, and the
// lenient conversions of the JSON replies. A missing key or one of another kind never fails a
// conversion; the field takes its fallback instead.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/collections/collection_records.h"
#include "net/http_client.h"

namespace kestrune::commands::collections {

// Said when the file upload reply holds no string under `id`.
inline constexpr std::string_view missing_file_id_error = "Upload response missing file ID";

// A client with a 60-second whole-request time-out and nothing else; each request sets its own
// Authorization header. "Failed to create HTTP client: " and the library's text on failure.
std::expected<net::HttpClient, std::string> build_http_client();

// The content type given to an uploaded file, by the text after its last dot.
std::string_view upload_mime_type(std::string_view file_name);

// The elements each reply hands to the conversions below.
std::vector<nlohmann::json> collection_elements(const nlohmann::json& reply);
std::vector<nlohmann::json> document_elements(const nlohmann::json& reply);
std::vector<nlohmann::json> search_hit_elements(const nlohmann::json& reply);

std::vector<Collection> map_collections(const std::vector<nlohmann::json>& elements);
std::vector<CollectionDocument> map_collection_documents(const std::vector<nlohmann::json>& elements);
// The hits kept: the first of each non-empty `chunk_id`, and every hit without one.
std::vector<const nlohmann::json*> dedup_by_chunk_id(const std::vector<nlohmann::json>& hits);
std::vector<CollectionSearchResult> map_collection_search_hits(const std::vector<const nlohmann::json*>& hits);

}  // namespace kestrune::commands::collections
