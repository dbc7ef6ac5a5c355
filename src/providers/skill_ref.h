#pragma once
// A provider-hosted skill as the page names it in its chat and agent requests.

#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::providers {

struct SkillRef {
  std::string skill_id;
  std::string skill_type;  // the kind of skill as the provider names it
  std::optional<std::string> version;
};

inline auto describe(records::For<SkillRef> r) {
  return r.record("SkillRef", r.required("skillId", &SkillRef::skill_id), r.required("type", &SkillRef::skill_type),
                  r.optional("version", &SkillRef::version));
}

}  // namespace kestrune::providers
