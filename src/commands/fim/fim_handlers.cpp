// The fill-in-the-middle command's handler.
#include "commands/fim/fim_command_table.h"
#include "commands/fim/fim_complete.h"
#include "shell/bind.h"

namespace kestrune::commands::fim {
namespace {

struct FimCompleteArgs {
  FimRequest request;
};
inline auto describe(records::For<FimCompleteArgs> r) {
  return r.record("FimCompleteArgs", r.required("request", &FimCompleteArgs::request));
}

}  // namespace

const shell::Command fim_complete_command = shell::bind<[](const FimCompleteArgs& args, state::AppState& state) {
  return fim_complete(args.request, state);
}>;

}  // namespace kestrune::commands::fim
