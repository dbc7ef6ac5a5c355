#pragma once
// The five collection operations and the documents listing, each choosing its road afresh at
// the start of the call: the maker's service through the application's client when managed mode
// is on and a client exists, otherwise xAI's interfaces with the user's keys. Both roads answer
// the same records; failures are the texts the page and the agents show.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/collections/collection_records.h"
#include "state/app_state.h"

namespace kestrune::commands::collections {

// Where the direct road goes: xAI's API origin (requests carry "/v1/...") and the management
// API's base, which holds its "/v1". Public defaults, replaced at start-up from the environment
// and by tests aiming at a loopback fake. No trailing slash.
struct Endpoints {
  std::string xai = "https://api.x.ai";
  std::string management = "https://management-api.x.ai/v1";
};
Endpoints endpoints();
void set_endpoints(Endpoints endpoints);

struct CollectionSearchRequest {
  std::string query;
  std::vector<std::string> collection_ids;
  std::uint64_t max_results = 5;
  std::string mode = "hybrid";
};

// XAI_MANAGEMENT_KEY's slot, else XAI_API_KEY's, else "XAI_MANAGEMENT_KEY (or XAI_API_KEY) not
// available".
std::expected<std::string, std::string> management_key(const state::AppState& state);
// XAI_API_KEY's slot, else "XAI_API_KEY not available".
std::expected<std::string, std::string> xai_api_key(const state::AppState& state);
// The xAI API origin, whether or not a key is set.
std::string xai_base_url(const state::AppState& state);

std::expected<std::vector<Collection>, std::string> list(const state::AppState& state);
std::expected<Collection, std::string> create(const state::AppState& state, const std::string& name);
// The service's confirmation on the managed road, "Collection {} deleted successfully." on the
// direct one.
std::expected<std::string, std::string> delete_collection(const state::AppState& state,
                                                          const std::string& collection_id);
std::expected<std::vector<CollectionSearchResult>, std::string> search(const state::AppState& state,
                                                                       const CollectionSearchRequest& request);
// A failed add step on the direct road keeps the stored file and names its id.
std::expected<CollectionUploadResult, std::string> upload(const state::AppState& state,
                                                          const std::string& collection_id,
                                                          const std::string& file_name, std::string content);
// One page of up to 200 documents.
std::expected<std::vector<CollectionDocument>, std::string> documents(const state::AppState& state,
                                                                      const std::string& collection_id);

// The text cut to at most `max_bytes`, never inside a character.
std::string cut_at_char_boundary(std::string text, std::size_t max_bytes);

}  // namespace kestrune::commands::collections
