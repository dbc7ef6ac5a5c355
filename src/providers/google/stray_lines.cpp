#include "providers/google/stray_lines.h"

#include <array>

namespace kestrune::providers::google::agent {
namespace {

using nlohmann::json;

// Enough for any error object; what goes past it is not kept.
constexpr std::size_t kKeptBytes = 64 * 1024;

// A line the event stream's own reader takes: a comment or a field it knows.
bool is_event_line(std::string_view line) {
  if (line.starts_with(':')) return true;
  const std::string_view field = line.substr(0, line.find(':'));
  static constexpr std::array<std::string_view, 4> kFields = {"data", "event", "id", "retry"};
  for (auto known : kFields)
    if (field == known) return true;
  return false;
}

// Known to be an event line before its end has arrived.
bool starts_event_line(std::string_view line) {
  return line.find(':') != std::string_view::npos && is_event_line(line);
}

std::optional<json> first_error(const json& value) {
  if (is_error_object(value)) return value;
  if (value.is_array())
    for (const auto& element : value)
      if (is_error_object(element)) return element;
  return std::nullopt;
}

std::string_view trimmed(std::string_view text, std::string_view also) {
  const std::string cut = std::string(" \t\r\n") + std::string(also);
  const auto first = text.find_first_not_of(cut);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(cut) - first + 1);
}

}  // namespace

bool is_error_object(const json& value) {
  if (!value.is_object()) return false;
  const auto error = value.find("error");
  if (error == value.end()) return false;
  return (error->is_object() && !error->empty()) ||
         (error->is_string() && !error->get_ref<const std::string&>().empty());
}

void StrayLines::feed(std::string_view chunk) {
  while (true) {
    const auto end = chunk.find_first_of("\r\n");
    if (!skipping_) {
      line_.append(chunk.substr(0, end));
      if (starts_event_line(line_) || line_.size() > kKeptBytes) {
        skipping_ = true;
        line_.clear();
      }
    }
    if (end == std::string_view::npos) return;
    if (!skipping_) take(line_);
    line_.clear();
    skipping_ = false;
    chunk.remove_prefix(end + 1);
  }
}

void StrayLines::finish() {
  if (!skipping_) take(line_);
  line_.clear();
  skipping_ = false;
}

void StrayLines::take(std::string_view line) {
  if (trimmed(line, {}).empty() || is_event_line(line)) return;
  if (kept_.size() + line.size() >= kKeptBytes) return;
  kept_.append(line);
  kept_.push_back('\n');
}

std::optional<json> StrayLines::error_object() const {
  if (kept_.empty()) return std::nullopt;
  // The whole of it: one object, or a JSON array the stream sent entire.
  if (auto whole = json::parse(kept_, nullptr, false); !whole.is_discarded()) return first_error(whole);
  // The tail of a JSON array whose first elements came as events: brackets and commas at its
  // ends dropped, one pair put back around the elements.
  const std::string elements = "[" + std::string(trimmed(kept_, "[],")) + "]";
  if (auto tail = json::parse(elements, nullptr, false); !tail.is_discarded()) return first_error(tail);
  // Objects one to a line.
  std::string_view rest = kept_;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = trimmed(rest.substr(0, end), "[],");
    if (auto one = json::parse(line, nullptr, false); !one.is_discarded())
      if (auto error = first_error(one)) return error;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace kestrune::providers::google::agent
