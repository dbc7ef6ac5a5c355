#pragma once
// Where the web search clients send their requests: public defaults, replaced at start-up from
// the environment (KESTRUNE_BRAVE_BASE_URL, KESTRUNE_GEMINI_BASE_URL, the maker's setting) and
// by tests aiming at loopback fakes. Origins only, no trailing slash; callers add their paths.

#include <string>

namespace kestrune::commands::web_search {

struct Endpoints {
  std::string brave = "https://api.search.brave.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string maker = "https://api.trellion.ai";
};

Endpoints endpoints();
void set_endpoints(Endpoints endpoints);

}  // namespace kestrune::commands::web_search
