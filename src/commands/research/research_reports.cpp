#include "commands/research/research_reports.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "commands/research/research_run.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::research {
namespace {

std::int64_t bounded(std::optional<std::uint64_t> value, std::uint64_t fallback) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(value.value_or(fallback), most));
}

// The export's target: absolute, in a folder that exists, resolved through its links.
std::expected<std::filesystem::path, std::string> export_target(const std::string& text) {
  const std::filesystem::path path(text);
  if (text.empty() || !path.is_absolute()) return std::unexpected("the path is not absolute: " + text);
  if (!path.has_filename()) return std::unexpected("the path names no file: " + text);
  std::error_code error;
  const auto folder = std::filesystem::canonical(path.parent_path(), error);
  if (error) return std::unexpected(path.parent_path().string() + ": " + error.message());
  if (!std::filesystem::is_directory(folder, error))
    return std::unexpected(path.parent_path().string() + ": " + std::make_error_code(std::errc::not_a_directory).message());
  auto target = folder / path.filename();
  if (std::filesystem::is_directory(target, error))
    return std::unexpected(target.string() + ": " + std::make_error_code(std::errc::is_a_directory).message());
  return target;
}

}  // namespace

std::expected<std::vector<ResearchReport>, std::string> research_list(Store& store, std::optional<std::uint64_t> limit,
                                                                      std::optional<std::uint64_t> offset) {
  auto locked = store.lock();
  auto reports = knowledge::research_list_reports(*locked, bounded(limit, 50), bounded(offset, 0));
  if (!reports) return std::unexpected("Failed to list reports: " + reports.error());
  return std::move(*reports);
}

std::expected<ResearchReport, std::string> research_get(Store& store, const std::string& id) {
  auto locked = store.lock();
  auto report = knowledge::research_get_report(*locked, id);
  if (!report) return std::unexpected("Report not found: " + report.error());
  return std::move(*report);
}

std::expected<std::vector<ResearchReport>, std::string> research_search(Store& store, const std::string& query,
                                                                        std::optional<std::uint64_t> limit) {
  auto locked = store.lock();
  auto reports = knowledge::research_search_reports(*locked, query, bounded(limit, 20));
  if (!reports) return std::unexpected("Search failed: " + reports.error());
  return std::move(*reports);
}

std::expected<void, std::string> research_delete(Store& store, const std::string& id) {
  auto locked = store.lock();
  auto statement = locked->conn().prepare("DELETE FROM research_reports WHERE id = ?1");
  if (!statement) return std::unexpected("Delete failed: " + statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected("Delete failed: " + bound.error());
  if (auto done = statement->run(); !done) return std::unexpected("Delete failed: " + done.error());
  return {};
}

std::string report_markdown(const ResearchReport& report) {
  std::string title;
  for (char c : report.query) {
    if (c == '"') title += '\\';
    title += c;
  }
  char cost[64];
  std::snprintf(cost, sizeof cost, "%.4f", report.total_cost);
  return "---\ntitle: \"Research: " + title + "\"\ndate: " + report.created_at + "\nmodel: " + report.model +
         "\ndepth: " + report.depth + "\niterations: " + std::to_string(report.iterations) +
         "\nsources: " + std::to_string(report.sources_count) +
         "\ntokens: " + std::to_string(report.input_tokens + report.output_tokens) + "\ncost: $" + cost + "\n---\n\n" +
         report.content;
}

std::expected<void, std::string> research_export_md(Store& store, const std::string& id, const std::string& path) {
  auto report = research_get(store, id);
  if (!report) return std::unexpected(report.error());
  // The store is free again before the file is touched.
  auto target = export_target(path);
  if (!target) return std::unexpected("Failed to write file: " + target.error());
  if (auto written = shell::plugins::write_file_atomically(*target, report_markdown(*report)); !written)
    return std::unexpected("Failed to write file: " + written.error());
  return {};
}

void research_cancel(state::AppState& state, const std::string& report_id) {
  std::unique_lock lock(state.research_jobs->mutex);
  state.research_jobs->entries.erase(report_id);
}

}  // namespace kestrune::commands::research
