#include "base/hidden_environment.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kestrune::base {
namespace {

struct Store {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
};

Store& store() {
  static Store kept;
  return kept;
}

}  // namespace

void hide_environment_variables(std::span<const std::string_view> names) {
  auto& kept = store();
  std::lock_guard lock(kept.mutex);
  for (auto name : names) {
    const std::string text(name);
    const char* value = std::getenv(text.c_str());
    if (!value) continue;
    kept.values.insert_or_assign(text, std::string(value));
    ::unsetenv(text.c_str());
  }
}

std::optional<std::string> hidden_environment_value(std::string_view name) {
  auto& kept = store();
  std::lock_guard lock(kept.mutex);
  const auto found = kept.values.find(name);
  if (found == kept.values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, std::string>> hidden_environment() {
  auto& kept = store();
  std::lock_guard lock(kept.mutex);
  return {kept.values.begin(), kept.values.end()};
}

}  // namespace kestrune::base
