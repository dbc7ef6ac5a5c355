#include "tool_file_ops/file_ops.h"

namespace tool_file_ops {
namespace {

using Json = nlohmann::ordered_json;

Json tagged(std::string_view type) {
  Json json = Json::object();
  json["result_type"] = type;
  return json;
}

Json of(const ReadOutput& o) {
  Json j = tagged("read");
  j["path"] = o.path, j["content"] = o.content, j["size"] = o.size, j["binary"] = o.binary;
  return j;
}
Json of(const WriteOutput& o) {
  Json j = tagged("write");
  j["path"] = o.path, j["bytes_written"] = o.bytes_written;
  return j;
}
Json of(const CopyOutput& o) {
  Json j = tagged("copy");
  j["source"] = o.source, j["destination"] = o.destination, j["files_copied"] = o.files_copied;
  return j;
}
Json of(const MoveOutput& o) {
  Json j = tagged("move");
  j["source"] = o.source, j["destination"] = o.destination;
  return j;
}
Json of(const DeleteOutput& o) {
  Json j = tagged("delete");
  j["path"] = o.path, j["items_deleted"] = o.items_deleted;
  return j;
}
Json of(const ListOutput& o) {
  Json j = tagged("list");
  j["path"] = o.path;
  Json entries = Json::array();
  for (const auto& e : o.entries) {
    Json entry = Json::object();
    entry["path"] = e.path, entry["name"] = e.name, entry["is_file"] = e.is_file, entry["is_dir"] = e.is_dir,
    entry["size"] = e.size;
    entries.push_back(std::move(entry));
  }
  j["entries"] = std::move(entries), j["total_count"] = o.total_count;
  return j;
}
Json of(const StatOutput& o) {
  Json j = tagged("stat");
  j["path"] = o.path, j["exists"] = o.exists, j["is_file"] = o.is_file, j["is_dir"] = o.is_dir,
  j["is_symlink"] = o.is_symlink, j["size"] = o.size, j["readonly"] = o.readonly;
  if (o.modified) j["modified"] = *o.modified;
  if (o.created) j["created"] = *o.created;
  return j;
}
Json of(const MkdirOutput& o) {
  Json j = tagged("mkdir");
  j["path"] = o.path, j["created"] = o.created;
  return j;
}
Json of(const ExistsOutput& o) {
  Json j = tagged("exists");
  j["path"] = o.path, j["exists"] = o.exists, j["is_file"] = o.is_file, j["is_dir"] = o.is_dir;
  return j;
}

}  // namespace

nlohmann::ordered_json to_json(const FileOpsOutput& output) {
  return std::visit([](const auto& o) { return of(o); }, output);
}

}  // namespace tool_file_ops
