#include "records/records.h"
#include "records/text_source.h"
#include "records/tree_sources.h"
#include "records/writer.h"

namespace kestrune::records::detail {

std::optional<std::string> decode_value(const nlohmann::json& value, const TypeOps& ops, void* out) {
  JsonSource source(value);
  if (ops.decode(source, out)) return std::nullopt;
  return std::move(source.error.message);
}

std::optional<std::string> decode_text(std::string_view text, const TypeOps& ops, void* out) {
  TextSource source(text);
  if (ops.decode(source, out) && source.finish()) return std::nullopt;
  return source.error_text();
}

std::string encode(const TypeOps& ops, const void* value, bool pretty) {
  Writer writer(pretty);
  ops.encode(writer, value);
  return writer.take();
}

std::expected<std::string, std::string> encode_checked(const TypeOps& ops, const void* value, bool pretty) {
  Writer writer(pretty);
  ops.encode(writer, value);
  if (!writer.error().empty()) return std::unexpected(writer.error());
  return writer.take();
}

}  // namespace kestrune::records::detail
