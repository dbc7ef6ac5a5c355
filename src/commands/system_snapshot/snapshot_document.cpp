#include "commands/system_snapshot/snapshot_document.h"

#include <algorithm>

namespace kestrune::commands::system_snapshot {
namespace {

// A "|" in a version would end its table cell early.
std::string escape_bars(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string snapshot_document(const SnapshotFacts& facts) {
  std::string doc;
  doc.reserve(4096);
  doc += "## System Environment Snapshot\n\n";
  doc += "**OS:** " + facts.os + "\n";
  doc += "**Shell:** " + facts.shell + "\n";
  if (facts.homebrew_prefix) doc += "**Homebrew:** " + *facts.homebrew_prefix + "\n";
  doc += "**Generated:** " + facts.generated + "\n\n";
  doc += "### Installed Tools\n\n";
  doc += "| Tool | Version |\n";
  doc += "|------|--------|\n";
  for (const process::InstalledTool& tool : facts.tools) {
    doc += "| " + tool.display_name + " | " + escape_bars(tool.version) + " |\n";
  }
  if (!facts.notable_path_entries.empty()) {
    doc += "\n### Notable PATH Entries\n\n";
    const std::size_t listed = std::min(facts.notable_path_entries.size(), kMaxListedPathEntries);
    for (std::size_t i = 0; i < listed; ++i) doc += "- `" + facts.notable_path_entries[i] + "`\n";
  }
  return doc;
}

}  // namespace kestrune::commands::system_snapshot
