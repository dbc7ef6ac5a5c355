#include "db/readers.h"

namespace kestrune::db {
namespace {

constexpr std::string_view kCodeFunctionPrefix = "code_function:";

void collect(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with(kCodeFunctionPrefix)) out.push_back(text);
  } else if (value.is_array()) {
    for (const auto& item : value) collect(item, out);
  } else if (value.is_object()) {
    if (auto id = value.find("id"); id != value.end() && id->is_string()) out.push_back(id->get<std::string>());
  }
}

}  // namespace

std::vector<std::string> collect_code_function_ids(const std::vector<nlohmann::json>& values) {
  std::vector<std::string> out;
  for (const auto& value : values) collect(value, out);
  return out;
}

std::expected<std::vector<std::vector<float>>, std::string> parse_embeddings_response(const nlohmann::json& answer) {
  const nlohmann::json* embeddings = nullptr;
  if (answer.is_object()) {
    if (auto found = answer.find("embeddings"); found != answer.end() && found->is_array()) embeddings = &*found;
  }
  if (!embeddings) return std::unexpected("Missing 'embeddings' in response");
  std::vector<std::vector<float>> vectors;
  vectors.reserve(embeddings->size());
  for (const auto& item : *embeddings) {
    std::vector<float> vector;
    if (item.is_object()) {
      if (auto numbers = item.find("embedding"); numbers != item.end() && numbers->is_array()) {
        for (const auto& number : *numbers) {
          if (number.is_number()) vector.push_back(number.get<float>());
        }
      }
    }
    vectors.push_back(std::move(vector));
  }
  return vectors;
}

}  // namespace kestrune::db
