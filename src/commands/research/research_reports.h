#pragma once
// The research report commands: list, read, search, delete, export as Markdown, cancel a run.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/research/research_records.h"
#include "knowledge/store.h"
#include "state/app_state.h"

namespace kestrune::commands::research {

using Store = knowledge::KnowledgeStoreHandle;

// Newest first; 50 from offset 0 by default.
std::expected<std::vector<ResearchReport>, std::string> research_list(Store& store, std::optional<std::uint64_t> limit,
                                                                      std::optional<std::uint64_t> offset);
std::expected<ResearchReport, std::string> research_get(Store& store, const std::string& id);
// Best match first; 20 by default. Every word must occur; the user's text is never FTS syntax.
std::expected<std::vector<ResearchReport>, std::string> research_search(Store& store, const std::string& query,
                                                                        std::optional<std::uint64_t> limit);
std::expected<void, std::string> research_delete(Store& store, const std::string& id);
// The report with its front matter, written to `path`: an absolute path in an existing folder.
std::expected<void, std::string> research_export_md(Store& store, const std::string& id, const std::string& path);
// The Markdown document of a report.
std::string report_markdown(const ResearchReport& report);
// Removes the run from the running set; it stops at its next iteration.
void research_cancel(state::AppState& state, const std::string& report_id);

}  // namespace kestrune::commands::research
