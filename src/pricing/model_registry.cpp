#include "pricing/model_registry.h"

#include <unicode/casemap.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kestrune::pricing {
namespace {

// The exit status of every start-up stop of the program.
constexpr int kStopStatus = 101;

[[noreturn]] void stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kStopStatus);
}

// The parsed registry with its identifiers lower-cased once, row for row.
struct LoadedRegistry {
  RegistryFile file;
  std::vector<std::string> api_ids;
  std::vector<std::optional<std::string>> internal_ids;
};

const LoadedRegistry& loaded() {
  static std::once_flag once;
  static const LoadedRegistry* registry = nullptr;
  std::call_once(once, [] {
    auto* built = new LoadedRegistry{registry_or_stop(builtin_registry_text()), {}, {}};
    for (const auto& entry : built->file.models) {
      built->api_ids.push_back(lower_case(entry.api_model_id));
      built->internal_ids.push_back(entry.internal_id ? std::optional(lower_case(*entry.internal_id)) : std::nullopt);
    }
    registry = built;  // never freed: callers may price a model while the process ends
  });
  return *registry;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string lowered(text.size() + text.size() / 2 + 4, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = icu::CaseMap::utf8ToLower("", 0, text.data(), static_cast<int32_t>(text.size()),
                                                     lowered.data(), static_cast<int32_t>(lowered.size()), nullptr,
                                                     status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    lowered.resize(static_cast<std::size_t>(length));
    return lowered;
  }
}

RegistryFile registry_or_stop(std::string_view text) {
  auto parsed = records::from_text<RegistryFile>(text);
  if (!parsed) stop("model_registry.json is invalid: " + parsed.error());
  return std::move(*parsed);
}

const RegistryFile& model_registry() { return loaded().file; }

const ModelEntry* find_model_entry(std::string_view model) {
  const LoadedRegistry& registry = loaded();
  const auto& rows = registry.file.models;
  const std::string q = lower_case(model);

  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (registry.api_ids[i] == q) return &rows[i];
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (registry.internal_ids[i] == q) return &rows[i];
  }
  // Rows whose identifier is part of q: the longest wins, the earlier of equals.
  const ModelEntry* found = nullptr;
  std::size_t found_length = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& id = registry.api_ids[i];
    if (q.find(id) != std::string::npos && (!found || id.size() > found_length)) {
      found = &rows[i];
      found_length = id.size();
    }
  }
  if (found) return found;
  // Rows whose identifier holds q: the shortest wins, the earlier of equals.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& id = registry.api_ids[i];
    if (id.find(q) != std::string::npos && (!found || id.size() < found_length)) {
      found = &rows[i];
      found_length = id.size();
    }
  }
  return found;
}

}  // namespace kestrune::pricing
