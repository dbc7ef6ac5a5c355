// The file toolkit's results as compact JSON, written straight into one text: list results can
// hold tens of thousands of entries.
#include <charconv>

#include "tools/tool_records.h"
#include "records/writer.h"

namespace kestrune::commands::agent::support {
namespace {

// JSON string contents: the common case, nothing to escape, is one append.
void append_quoted(std::string& out, std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == '"' || c == '\\') {
      records::detail::append_quoted(out, text);
      return;
    }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

void append_number(std::string& out, std::uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

class Object {
 public:
  explicit Object(std::string& out) : out_(out) { out_.push_back('{'); }
  ~Object() { out_.push_back('}'); }
  Object& text(std::string_view key, std::string_view value) {
    this->key(key);
    append_quoted(out_, value);
    return *this;
  }
  Object& number(std::string_view key, std::uint64_t value) {
    this->key(key);
    append_number(out_, value);
    return *this;
  }
  Object& flag(std::string_view key, bool value) {
    this->key(key);
    out_.append(value ? "true" : "false");
    return *this;
  }
  void key(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_.append(key);  // our own keys: nothing to escape
    out_.append("\":");
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Written in one go: list results can hold tens of thousands of entries.
void append_entry(std::string& out, const FileListEntry& entry) {
  out.append("{\"path\":");
  append_quoted(out, entry.path);
  out.append(",\"name\":");
  append_quoted(out, entry.name);
  out.append(entry.is_file ? ",\"is_file\":true" : ",\"is_file\":false");
  out.append(entry.is_dir ? ",\"is_dir\":true,\"size\":" : ",\"is_dir\":false,\"size\":");
  append_number(out, entry.size);
  out.push_back('}');
}

struct Encode {
  std::string& out;
  void operator()(const FileReadResult& r) const {
    Object(out)
        .text("result_type", "read")
        .text("path", r.path)
        .text("content", r.content)
        .number("size", r.size)
        .flag("binary", r.binary);
  }
  void operator()(const FileWriteResult& r) const {
    Object(out).text("result_type", "write").text("path", r.path).number("bytes_written", r.bytes_written);
  }
  void operator()(const FileCopyResult& r) const {
    Object(out)
        .text("result_type", "copy")
        .text("source", r.source)
        .text("destination", r.destination)
        .number("files_copied", r.files_copied);
  }
  void operator()(const FileMoveResult& r) const {
    Object(out).text("result_type", "move").text("source", r.source).text("destination", r.destination);
  }
  void operator()(const FileDeleteResult& r) const {
    Object(out).text("result_type", "delete").text("path", r.path).number("items_deleted", r.items_deleted);
  }
  void operator()(const FileListResult& r) const {
    Object object(out);
    object.text("result_type", "list").text("path", r.path).key("entries");
    out.push_back('[');
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
      if (i > 0) out.push_back(',');
      append_entry(out, r.entries[i]);
    }
    out.push_back(']');
    object.number("total_count", r.total_count);
  }
  void operator()(const FileStatResult& r) const {
    Object object(out);
    object.text("result_type", "stat")
        .text("path", r.path)
        .flag("exists", r.exists)
        .flag("is_file", r.is_file)
        .flag("is_dir", r.is_dir)
        .flag("is_symlink", r.is_symlink)
        .number("size", r.size)
        .flag("readonly", r.readonly);
    if (r.modified) object.number("modified", *r.modified);
    if (r.created) object.number("created", *r.created);
  }
  void operator()(const FileMkdirResult& r) const {
    Object(out).text("result_type", "mkdir").text("path", r.path).flag("created", r.created);
  }
  void operator()(const FileExistsResult& r) const {
    Object(out)
        .text("result_type", "exists")
        .text("path", r.path)
        .flag("exists", r.exists)
        .flag("is_file", r.is_file)
        .flag("is_dir", r.is_dir);
  }
};

}  // namespace

std::string file_result_json(const FileOperationResult& result) {
  std::string out;
  if (const auto* list = std::get_if<FileListResult>(&result)) {
    std::size_t size = 96 + list->path.size();
    for (const auto& entry : list->entries) size += 80 + entry.path.size() + entry.name.size();
    out.reserve(size);
  }
  std::visit(Encode{out}, result);
  return out;
}

std::string file_list_entry_json(const FileListEntry& entry) {
  std::string out;
  append_entry(out, entry);
  return out;
}

}  // namespace kestrune::commands::agent::support
