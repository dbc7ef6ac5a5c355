#pragma once
// The page's commands over the saved search answers, and the Markdown export of one answer.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/web_search/search_history_entry.h"
#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::web_search {

// An answer as the page hands it over to be kept or exported.
struct SearchAnswerFields {
  std::string query;
  std::string mode;
  std::string content;
  std::vector<std::string> citations;
  std::string model;
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};
inline auto describe(records::For<SearchAnswerFields> r) {
  using A = SearchAnswerFields;
  return r.record("SaveSearchHistoryArgs", r.required("query", &A::query), r.required("mode", &A::mode),
                  r.required("content", &A::content), r.required("citations", &A::citations),
                  r.required("model", &A::model), r.required("inputTokens", &A::input_tokens),
                  r.required("outputTokens", &A::output_tokens));
}

struct SearchEntryIdArgs {
  std::string id;
};
inline auto describe(records::For<SearchEntryIdArgs> r) {
  return r.record("SearchEntryIdArgs", r.required("id", &SearchEntryIdArgs::id));
}

struct SearchEntryIdsArgs {
  std::vector<std::string> ids;
};
inline auto describe(records::For<SearchEntryIdsArgs> r) {
  return r.record("SearchEntryIdsArgs", r.required("ids", &SearchEntryIdsArgs::ids));
}

struct ExportSearchMdArgs {
  std::string path;
  SearchAnswerFields answer;
};
inline auto describe(records::For<ExportSearchMdArgs> r) {
  using A = ExportSearchMdArgs;
  return r.record("ExportSearchMdArgs", r.required("path", &A::path),
                  r.required_from(&A::answer, {"query", "mode", "content", "citations", "model", "inputTokens", "outputTokens"}));
}

// Newest first; entries of the same second keep their index order.
std::vector<SearchHistoryEntry> list_search_history(const shell::AppHandle& app);
std::expected<SearchHistoryEntry, std::string> save_search_history(const shell::AppHandle& app,
                                                                   SearchAnswerFields answer);
std::expected<void, std::string> delete_search_entry(const shell::AppHandle& app, const std::string& id);
// How many index lines were removed.
std::expected<std::uint64_t, std::string> delete_search_entries(const shell::AppHandle& app,
                                                                const std::vector<std::string>& ids);
std::expected<void, std::string> clear_search_history(const shell::AppHandle& app);
// Writes the answer's Markdown to `path`: absolute, in an existing folder, not a folder itself.
std::expected<void, std::string> export_search_md(const std::string& path, SearchAnswerFields answer);

}  // namespace kestrune::commands::web_search
