// The structured-output command's handler.
#include "commands/structured/structured_command_table.h"
#include "commands/structured/structured_generate.h"
#include "shell/bind.h"

namespace kestrune::commands::structured {
namespace {

struct StructuredGenerateArgs {
  StructuredRequest request;
};
inline auto describe(records::For<StructuredGenerateArgs> r) {
  return r.record("StructuredGenerateArgs", r.required("request", &StructuredGenerateArgs::request));
}

}  // namespace

// There is no hop to the blocking pool here: the model exchange runs on the thread that runs the
// handler, and args stays alive until it returns.
const shell::Command structured_generate_command =
    shell::bind<[](const StructuredGenerateArgs& args, state::AppState& state) {
      return structured_generate(args.request, state);
    }>;

}  // namespace kestrune::commands::structured
