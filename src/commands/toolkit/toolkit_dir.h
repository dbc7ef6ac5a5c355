#pragma once
// The tools of a toolkit folder: its direct subfolders, each with the first text line of its
// INSTRUCTIONS.md.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/declare.h"

namespace kestrune::commands::toolkit {

struct ToolkitEntry {
  std::string name;
  std::string summary;
  bool has_instructions = false;
  bool operator==(const ToolkitEntry&) const = default;
};
inline auto describe(records::For<ToolkitEntry> r) {
  return r.record("ToolkitEntry", r.required("name", &ToolkitEntry::name),
                  r.required("summary", &ToolkitEntry::summary),
                  r.required("hasInstructions", &ToolkitEntry::has_instructions));
}

struct ScanToolkitDirArgs {
  std::string path;
};
inline auto describe(records::For<ScanToolkitDirArgs> r) {
  return r.record("ScanToolkitDirArgs", r.required("path", &ScanToolkitDirArgs::path));
}

// The first line that is neither blank nor a heading, trimmed, cut to 120 bytes at a character
// boundary ("..." included); none when there is none or the file isn't UTF-8 text.
std::optional<std::string> read_instructions_summary(const std::filesystem::path& file);

std::expected<std::vector<ToolkitEntry>, std::string> scan_toolkit_dir(const ScanToolkitDirArgs& args);

}  // namespace kestrune::commands::toolkit
