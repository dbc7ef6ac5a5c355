#include "commands/research_pipeline/research_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/fd_writes.h"
#include "base/logger.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "commands/usage/iso_time.h"

namespace kestrune::commands::research_pipeline {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::research_pipeline"); }

}  // namespace

std::string research_session_path(std::string_view base, std::string_view id) {
  return std::string(base) + "/.kestrune/research/" + std::string(id);
}

void research_session_dir(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) logger()->warn("Failed to create research dir '{}': {}", path, error.message());
}

void write_research_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    logger()->warn("Failed to write research file '{}': {}", path, base::os_error_text(errno));
    return;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) logger()->warn("Failed to write research file '{}': {}", path, base::os_error_text(errno));
}

std::vector<nlohmann::json> read_findings(const std::string& folder) {
  std::ifstream in(folder + "/findings.jsonl", std::ios::binary);
  if (!in) return {};
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = std::move(whole).str();
  if (!base::is_valid_utf8(text)) return {};
  std::vector<nlohmann::json> findings;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_discarded()) findings.push_back(std::move(value));
    start = end + 1;
  }
  return findings;
}

void append_research_finding(const std::string& folder, std::string_view tool, std::string_view query,
                             std::string_view result) {
  // A generic value: its members are written sorted by name.
  const nlohmann::json finding = {{"tool", tool},
                                  {"query", query},
                                  {"result", result},
                                  {"timestamp", usage::now_iso8601()}};
  const std::string line = finding.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::string path = folder + "/findings.jsonl";
  // One write per line, so that appends of concurrent calls never interleave inside a line.
  auto appended = base::append_line(path, line, 0666);
  if (appended) return;
  if (appended.error().step == base::AppendFailure::Step::open)
    logger()->warn("Failed to open findings file '{}': {}", path, base::os_error_text(appended.error().error));
  else
    logger()->warn("Failed to append finding to '{}': {}", path, base::os_error_text(appended.error().error));
}

}  // namespace kestrune::commands::research_pipeline
