#pragma once
// Records read from text made outside the program (the sandbox browser controller's output, the
// arguments of get_tool_docs) and the file toolkit's result in its JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::agent::support {

// One answer of the sandbox browser controller.
struct BrowserOutput {
  bool success = false;
  std::optional<std::string> error;
  std::optional<std::string> url;
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> screenshot_path;
  std::optional<std::string> result;
};
inline auto describe(records::For<BrowserOutput> r) {
  return r.record("BrowserOutput", r.required("success", &BrowserOutput::success),
                  r.optional("error", &BrowserOutput::error), r.optional("url", &BrowserOutput::url),
                  r.optional("title", &BrowserOutput::title), r.optional("content", &BrowserOutput::content),
                  r.optional("screenshot_path", &BrowserOutput::screenshot_path),
                  r.optional("result", &BrowserOutput::result));
}

// The arguments of get_tool_docs; a decoding failure is treated as no category.
struct GetToolDocsParams {
  std::optional<std::string> category;
};
inline auto describe(records::For<GetToolDocsParams> r) {
  return r.record("GetToolDocsParams", r.optional("category", &GetToolDocsParams::category));
}

// One entry of a file toolkit list result.
struct FileListEntry {
  std::string path;
  std::string name;
  bool is_file = false;
  bool is_dir = false;
  std::uint64_t size = 0;
};
inline auto describe(records::For<FileListEntry> r) {
  return r.record("FileListEntry", r.required("path", &FileListEntry::path), r.required("name", &FileListEntry::name),
                  r.required("is_file", &FileListEntry::is_file), r.required("is_dir", &FileListEntry::is_dir),
                  r.required("size", &FileListEntry::size));
}

// The file toolkit's answer to one operation, one of nine kinds.
struct FileReadResult {
  std::string path;
  std::string content;
  std::uint64_t size = 0;
  bool binary = false;
};
struct FileWriteResult {
  std::string path;
  std::uint64_t bytes_written = 0;
};
struct FileCopyResult {
  std::string source;
  std::string destination;
  std::uint64_t files_copied = 0;
};
struct FileMoveResult {
  std::string source;
  std::string destination;
};
struct FileDeleteResult {
  std::string path;
  std::uint64_t items_deleted = 0;
};
struct FileListResult {
  std::string path;
  std::vector<FileListEntry> entries;
  std::uint64_t total_count = 0;
};
struct FileStatResult {
  std::string path;
  bool exists = false;
  bool is_file = false;
  bool is_dir = false;
  bool is_symlink = false;
  std::uint64_t size = 0;
  bool readonly = false;
  std::optional<std::uint64_t> modified;
  std::optional<std::uint64_t> created;
};
struct FileMkdirResult {
  std::string path;
  bool created = false;
};
struct FileExistsResult {
  std::string path;
  bool exists = false;
  bool is_file = false;
  bool is_dir = false;
};
using FileOperationResult =
    std::variant<FileReadResult, FileWriteResult, FileCopyResult, FileMoveResult, FileDeleteResult, FileListResult,
                 FileStatResult, FileMkdirResult, FileExistsResult>;

// {"result_type": kind, then the kind's fields in order}, compact; a stat result leaves out an
// absent "modified" or "created".
std::string file_result_json(const FileOperationResult& result);
// One list entry alone: "path", "name", "is_file", "is_dir", "size".
std::string file_list_entry_json(const FileListEntry& entry);

}  // namespace kestrune::commands::agent::support
