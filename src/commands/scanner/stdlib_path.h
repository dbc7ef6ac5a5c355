#pragma once
// Finds a language's standard-library folder among candidate locations, most preferred first.

#include <optional>
#include <string>
#include <vector>

#include "records/declare.h"

namespace kestrune::commands::scanner {

struct DetectStdlibPathArgs {
  std::vector<std::string> candidates;
};
inline auto describe(records::For<DetectStdlibPathArgs> r) {
  return r.record("DetectStdlibPathArgs", r.required("candidates", &DetectStdlibPathArgs::candidates));
}

// The first candidate naming an existing folder. "~/" leads to the home folder; the first '*'
// stands for the rest of one name, and of several matches the last in path order wins.
std::optional<std::string> detect_stdlib_path(const DetectStdlibPathArgs& args);

}  // namespace kestrune::commands::scanner
