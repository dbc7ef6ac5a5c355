// The AI search command's handler.
#include "commands/search/ai_search.h"
#include "commands/search/search_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::search {
namespace {

// The caller's arguments hold the search under one key, "request", so its fields sit one level
// down.
struct AiSearchArgs {
  SearchRequest request;
};
inline auto describe(records::For<AiSearchArgs> r) {
  return r.record("AiSearchArgs", r.required("request", &AiSearchArgs::request));
}

}  // namespace

// The extern declaration in search_command_table.h gives this const object external linkage, which
// kCommands needs to take its address.
const shell::Command ai_search_command =
    shell::bind<[](const AiSearchArgs& args, state::AppState& state, shell::AppHandle& app) {
      return ai_search(args.request, state, app);
    }>;

}  // namespace kestrune::commands::search
