#pragma once
// One skill of the local library: a named, reusable prompt recipe kept as one JSON file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::skills {

struct Skill {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  std::string example_prompt;
  std::optional<std::string> system_prompt_snippet;  // written as null when absent
  std::vector<std::string> profile_ids;
  std::uint64_t created_at = 0;  // milliseconds since the Unix epoch
  std::uint64_t updated_at = 0;
};
inline auto describe(records::For<Skill> r) {
  using R = Skill;
  return r.record("Skill", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.required("tags", &R::tags),
                  r.required("examplePrompt", &R::example_prompt),
                  r.defaulted("systemPromptSnippet", &R::system_prompt_snippet),
                  r.defaulted("profileIds", &R::profile_ids), r.required("createdAt", &R::created_at),
                  r.required("updatedAt", &R::updated_at));
}

}  // namespace kestrune::commands::skills
