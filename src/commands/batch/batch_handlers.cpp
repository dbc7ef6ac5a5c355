// The batch commands' handlers: each binds its arguments and the state to its body.
#include "commands/batch/batch_command_table.h"
#include "commands/batch/batch_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::batch {
namespace {

struct BatchCreateArgs {
  std::string name;
};
inline auto describe(records::For<BatchCreateArgs> r) {
  return r.record("BatchCreateArgs", r.required("name", &BatchCreateArgs::name));
}

struct BatchAddRequestsArgs {
  std::string batch_id;
  std::vector<BatchRequest> requests;
};
inline auto describe(records::For<BatchAddRequestsArgs> r) {
  return r.record("BatchAddRequestsArgs", r.required("batchId", &BatchAddRequestsArgs::batch_id),
                  r.required("requests", &BatchAddRequestsArgs::requests));
}

struct BatchSubmitArgs {
  std::string provider, name, model;
  std::vector<BatchPrompt> prompts;
  std::optional<std::string> system_prompt;
};
inline auto describe(records::For<BatchSubmitArgs> r) {
  using A = BatchSubmitArgs;
  return r.record("BatchSubmitArgs", r.required("provider", &A::provider), r.required("name", &A::name),
                  r.required("model", &A::model), r.required("prompts", &A::prompts),
                  r.optional("systemPrompt", &A::system_prompt));
}

struct BatchProviderArgs {
  std::string provider;
};
inline auto describe(records::For<BatchProviderArgs> r) {
  return r.record("BatchProviderArgs", r.required("provider", &BatchProviderArgs::provider));
}

struct BatchIdArgs {
  std::string provider, batch_id;
};
inline auto describe(records::For<BatchIdArgs> r) {
  return r.record("BatchIdArgs", r.required("provider", &BatchIdArgs::provider),
                  r.required("batchId", &BatchIdArgs::batch_id));
}

struct BatchResultsArgs {
  std::string provider, batch_id;
  std::optional<std::string> sandbox_path;
};
inline auto describe(records::For<BatchResultsArgs> r) {
  return r.record("BatchResultsArgs", r.required("provider", &BatchResultsArgs::provider),
                  r.required("batchId", &BatchResultsArgs::batch_id),
                  r.optional("sandboxPath", &BatchResultsArgs::sandbox_path));
}

struct BatchExportArgs {
  std::string dir, batch_name;
  BatchResultsPage results;
  std::string mode;
};
inline auto describe(records::For<BatchExportArgs> r) {
  return r.record("BatchExportArgs", r.required("dir", &BatchExportArgs::dir),
                  r.required("batchName", &BatchExportArgs::batch_name),
                  r.required("results", &BatchExportArgs::results), r.required("mode", &BatchExportArgs::mode));
}

}  // namespace

const shell::Command batch_create_command = shell::bind<[](const BatchCreateArgs& args, state::AppState& state) {
  return batch_create(state, args.name);
}>;
const shell::Command batch_add_requests_command =
    shell::bind<[](const BatchAddRequestsArgs& args, state::AppState& state) {
      return batch_add_requests(state, args.batch_id, args.requests);
    }>;
const shell::Command batch_submit_command = shell::bind<[](const BatchSubmitArgs& args, state::AppState& state) {
  return batch_submit(state, args.provider, args.name, args.model, args.prompts, args.system_prompt);
}>;
const shell::Command batch_list_command = shell::bind<[](const BatchProviderArgs& args, state::AppState& state) {
  return batch_list(state, args.provider);
}>;
const shell::Command batch_get_status_command = shell::bind<[](const BatchIdArgs& args, state::AppState& state) {
  return batch_get_status(state, args.provider, args.batch_id);
}>;
const shell::Command batch_cancel_command = shell::bind<[](const BatchIdArgs& args, state::AppState& state) {
  return batch_cancel(state, args.provider, args.batch_id);
}>;
const shell::Command batch_get_results_command = shell::bind<[](const BatchResultsArgs& args, state::AppState& state) {
  return batch_fetch_results_answer(state, args.provider, args.batch_id, args.sandbox_path);
}>;
const shell::Command batch_export_results_command = shell::bind<[](const BatchExportArgs& args) {
  return batch_export_results(args.dir, args.batch_name, args.results, args.mode);
}>;

}  // namespace kestrune::commands::batch
