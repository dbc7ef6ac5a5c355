#pragma once
// The verbose JSON answer of the transcription interface, as the transcription commands read it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::media {

// The verbose JSON answer of the transcription interface, as read: the text and its timed
// segments; every other member is skipped.
struct WhisperVerboseSegment {
  std::uint32_t id = 0;
  double start = 0.0;
  double end = 0.0;
  std::string text;
};
inline auto describe(records::For<WhisperVerboseSegment> r) {
  return r.record("WhisperVerboseSegment", r.required("id", &WhisperVerboseSegment::id),
                  r.required("start", &WhisperVerboseSegment::start), r.required("end", &WhisperVerboseSegment::end),
                  r.required("text", &WhisperVerboseSegment::text));
}

struct WhisperVerboseJson {
  std::string text;
  std::optional<std::vector<WhisperVerboseSegment>> segments;  // absent or null: none
};
inline auto describe(records::For<WhisperVerboseJson> r) {
  return r.record("WhisperVerboseJson", r.required("text", &WhisperVerboseJson::text),
                  r.defaulted("segments", &WhisperVerboseJson::segments));
}

}  // namespace kestrune::commands::media
