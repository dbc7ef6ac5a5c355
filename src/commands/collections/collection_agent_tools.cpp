/*
 * Turns the collection operations into text that an agent can read. A tool checks its required
 * arguments, fetches the application state, calls the operation and renders the outcome, so a
 * missing argument is reported before a missing state. Failures come back as ordinary text
 * beginning with "Error", because the tools return plain strings. Upload is different once its
 * arguments are accepted: it works file by file and reports successes and failures together.
 */
#include "commands/collections/collection_agent_tools.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/fill.h"
#include "tools/confined_path.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "shell/app_handle.h"
#include "commands/collections/collections.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;
namespace collections = commands::collections;

constexpr std::uint64_t kDefaultHits = 5;
constexpr std::uint64_t kMaxHits = 20;
// Applies to each hit on its own, so 20 hits can carry up to 40000 bytes of content.
constexpr std::size_t kMaxHitBytes = 2000;
// The refusal text in upload_to_collection_tool spells out this number, so the two must change
// together.
constexpr std::size_t kMaxUploadFiles = 5;

// The operations choose their road themselves: the maker's service when managed mode has a
// client, xAI's interfaces with the user's keys otherwise. Only a call made outside the
// application has no state to give them.
std::expected<const state::AppState*, std::string> app_state(const tools::ExecutorContext& context) {
  // The pointer handed out is borrowed, and callers must not delete it. A context without an
  // application and an application without this state end in the same error.
  if (context.app)
    if (const auto state = context.app->state<state::AppState>()) return state.get();
  return std::unexpected("application state not available");
}

// Picks the name to show for a hit. The keys are tried in order and values that are not strings
// are passed over, so {"filename": 7, "name": "a.pdf"} gives a.pdf. Without a usable key the file
// id stands in, and that may be unset too.
std::optional<std::string> hit_file_name(const collections::CollectionSearchResult& hit) {
  if (hit.metadata && hit.metadata->is_object())
    for (const char* key : {"filename", "file_name", "name"})
      if (const auto it = hit.metadata->find(key); it != hit.metadata->end() && it->is_string())
        return it->get<std::string>();
  return hit.file_id;
}

// Rounds for display, so 0.87654 becomes 0.877. A longer number than the buffer holds is cut off
// by snprintf, not written past its end.
std::string three_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  std::error_code error;
  // On Linux a directory can be opened as a stream and then yields no bytes, which would look like
  // an empty file; hence the check before opening. If the check itself fails, the open below
  // decides.
  if (std::filesystem::is_directory(path, error)) return std::unexpected(std::string("Is a directory (os error 21)"));
  std::ifstream in(path, std::ios::binary);
  // errno has to be read straight after the failed open, before another call can overwrite it.
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string list_collections_tool(const nlohmann::json&, const tools::ExecutorContext& context) {
  auto state = app_state(context);
  // A missing state is folded into the operation's own result type, so one check below handles
  // both failures with the same prefix.
  auto listed = state ? collections::list(**state)
                      : std::expected<std::vector<collections::Collection>, std::string>(std::unexpected(state.error()));
  if (!listed) return "Error listing collections: " + listed.error();
  if (listed->empty()) return "No collections found. Use create_collection to create one.";
  std::string out = base::fill("{} collections:\n\n", listed->size());
  for (const auto& collection : *listed) {
    // An unset count is shown as "?", because it means unknown and not zero.
    const std::string docs =
        collection.document_count ? std::to_string(*collection.document_count) + " docs" : std::string("? docs");
    out += base::fill("- **{}** (id: `{}`)\n  {}\n", collection.name, collection.id, docs);
  }
  return out;
}

std::string create_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto name = args::text(arguments, "name");
  if (name.empty()) return "Error: name is required for create_collection";
  auto state = app_state(context);
  if (!state) return "Error creating collection: " + state.error();
  auto created = collections::create(**state, name);
  if (!created) return "Error creating collection: " + created.error();
  return base::fill(
      "Collection created successfully!\n- ID: {}\n- Name: {}\nUse this ID for upload_to_collection and "
      "search_collection.",
      created->id, created->name);
}

std::string delete_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto id = args::text(arguments, "collection_id");
  if (id.empty()) return "Error: collection_id is required";
  auto state = app_state(context);
  if (!state) return "Error deleting collection: " + state.error();
  auto deleted = collections::delete_collection(**state, id);
  if (!deleted) return "Error deleting collection: " + deleted.error();
  // On success the operation's own message is the answer.
  return *deleted;
}

std::string search_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  auto ids = args::text_list(arguments, "collection_ids");
  // Ids given in the call win outright; the profile's linked collections are used only when there
  // are none, and the two lists are never merged.
  if (ids.empty()) ids = context.linked_collection_ids;
  if (ids.empty())
    return "Error: no collection_ids provided and no linked collections on the active profile. Use list_collections "
           "to find available collection IDs, or ask the user to link a collection to their profile.";
  const auto query = args::text(arguments, "query");
  if (query.empty()) return "Error: query is required";
  collections::CollectionSearchRequest request;
  request.query = query;
  request.collection_ids = std::move(ids);
  // A request for 50 hits is lowered to 20, and one without max_results asks for 5.
  request.max_results = std::min(args::count(arguments, "max_results", kDefaultHits), kMaxHits);
  request.mode = args::text(arguments, "mode", "hybrid");
  auto state = app_state(context);
  if (!state) return "Error searching collection: " + state.error();
  auto found = collections::search(**state, request);
  if (!found) return "Error searching collection: " + found.error();
  if (found->empty()) return "No results found. Try a different query or check the collection has content.";
  std::string out = base::fill("Found {} results:\n\n", found->size());
  std::size_t index = 0;
  for (const auto& hit : *found) {
    // Without a score the whole bracket is left out, so a missing score cannot be taken for 0.000.
    const std::string score = hit.score ? " (score: " + three_decimals(*hit.score) + ")" : std::string();
    out += base::fill("### Result {} — file: {}{}\n{}\n\n", ++index, hit_file_name(hit).value_or("unknown"), score,
                      utf8_prefix(hit.content, kMaxHitBytes));
  }
  return out;
}

std::string upload_to_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto id = args::text(arguments, "collection_id");
  if (id.empty()) return "Error: collection_id is required";
  const auto files = args::text_list(arguments, "files");
  if (files.empty()) return "Error: at least one file path is required";
  // Checked before a file is read, so a call with six paths uploads nothing at all.
  if (files.size() > kMaxUploadFiles) return "Error: max 5 files per upload call. Split into multiple calls.";
  // Not checked here: a missing state shows up as an upload error on the line of each file that
  // could be read.
  auto state = app_state(context);
  std::size_t succeeded = 0;
  std::size_t failed = 0;
  std::vector<std::string> lines;
  for (const auto& entry : files) {
    auto path = confined_outgoing_path(entry, context);
    // A path that the confinement refuses is never opened; its refusal is listed as a read error.
    auto bytes = path ? read_whole(*path) : std::expected<std::string, std::string>(std::unexpected(path.error()));
    if (!bytes) {
      ++failed;
      lines.push_back(base::fill("  ✗ {} — read error: {}", entry, bytes.error()));
      // One unreadable file does not stop the rest; the loop goes on to the next entry.
      continue;
    }
    // The uploaded name loses its leading slashes but keeps its folders: "/docs/a.md" is sent as
    // "docs/a.md". The report lines still show the entry as it was given.
    std::string_view name = entry;
    while (name.starts_with('/')) name.remove_prefix(1);
    // Taken before the bytes are moved into the upload, after which their size can no longer be
    // relied on. It is the reported size when the service returns none.
    const std::size_t read_size = bytes->size();
    auto uploaded = state ? collections::upload(**state, id, std::string(name), std::move(*bytes))
                          : std::expected<collections::CollectionUploadResult, std::string>(
                                std::unexpected(state.error()));
    if (!uploaded) {
      ++failed;
      lines.push_back(base::fill("  ✗ {} — upload error: {}", entry, uploaded.error()));
      continue;
    }
    ++succeeded;
    lines.push_back(base::fill("  ✓ {} → file_id: {} ({} bytes)", entry, uploaded->file_id,
                               uploaded->bytes.value_or(read_size)));
  }
  // The two counts add up to the number of entries, since each pass of the loop raises exactly one
  // of them.
  std::string out = base::fill("Upload to collection {}: {} succeeded, {} failed\n", id, succeeded, failed);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Newlines go between the lines, so the answer does not end with one.
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace kestrune::commands::agent::executor_tools
