// The collections commands' handlers: each binds its arguments and the application state to
// one operation; the search also books one document search.
#include "commands/collections/collections.h"
#include "commands/collections/collections_command_table.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "shell/bind.h"

namespace kestrune::commands::collections {
namespace {

struct CollectionNameArgs {
  std::string name;
};
inline auto describe(records::For<CollectionNameArgs> r) {
  return r.record("CollectionNameArgs", r.required("name", &CollectionNameArgs::name));
}

struct CollectionIdArgs {
  std::string collection_id;
};
inline auto describe(records::For<CollectionIdArgs> r) {
  return r.record("CollectionIdArgs", r.required("collectionId", &CollectionIdArgs::collection_id));
}

struct CollectionUploadArgs {
  std::string collection_id;
  std::string filename;
  std::string content;
};
inline auto describe(records::For<CollectionUploadArgs> r) {
  using R = CollectionUploadArgs;
  return r.record("CollectionUploadArgs", r.required("collectionId", &R::collection_id),
                  r.required("filename", &R::filename), r.required("content", &R::content));
}

struct CollectionSearchArgs {
  std::vector<std::string> collection_ids;
  std::string query;
  std::optional<std::uint64_t> max_results;
};
inline auto describe(records::For<CollectionSearchArgs> r) {
  using R = CollectionSearchArgs;
  return r.record("CollectionSearchArgs", r.required("collectionIds", &R::collection_ids),
                  r.required("query", &R::query), r.optional("maxResults", &R::max_results));
}

std::expected<std::vector<CollectionSearchResult>, std::string> search_and_book(CollectionSearchArgs args,
                                                                                const state::AppState& state) {
  CollectionSearchRequest request;
  request.query = std::move(args.query);
  request.collection_ids = std::move(args.collection_ids);
  request.max_results = args.max_results.value_or(5);
  request.mode = "hybrid";
  auto hits = search(state, request);
  if (!hits) return hits;
  auto record = usage::UsageRecord::create();
  record.source = "collection_search";
  record.doc_searches = 1;
  usage::record_usage_event("", usage::priced(record));
  return hits;
}

}  // namespace

const shell::Command collections_list_command =
    shell::bind<[](state::AppState& state) { return list(state); }>;
const shell::Command collections_create_command =
    shell::bind<[](const CollectionNameArgs& args, state::AppState& state) { return create(state, args.name); }>;
const shell::Command collections_delete_command =
    shell::bind<[](const CollectionIdArgs& args, state::AppState& state) {
      return delete_collection(state, args.collection_id);
    }>;
const shell::Command collections_upload_command =
    shell::bind<[](CollectionUploadArgs args, state::AppState& state) {
      return upload(state, args.collection_id, args.filename, std::move(args.content));
    }>;
const shell::Command collections_search_command =
    shell::bind<[](CollectionSearchArgs args, state::AppState& state) {
      return search_and_book(std::move(args), state);
    }>;
const shell::Command collections_documents_command =
    shell::bind<[](const CollectionIdArgs& args, state::AppState& state) {
      return documents(state, args.collection_id);
    }>;

}  // namespace kestrune::commands::collections
