// The research pipeline commands' handlers: each binds its arguments, the sessions and the
// application state to one body.
#include "commands/research_pipeline/pipeline_commands.h"
#include "commands/research_pipeline/research_pipeline_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::research_pipeline {
namespace {

struct PipelineCreateArgs {
  PipelineCreateRequest request;
};
inline auto describe(records::For<PipelineCreateArgs> r) {
  return r.record("PipelineCreateArgs", r.required("request", &PipelineCreateArgs::request));
}

struct PipelineIdArgs {
  std::string id;
};
inline auto describe(records::For<PipelineIdArgs> r) {
  return r.record("PipelineIdArgs", r.required("id", &PipelineIdArgs::id));
}

struct PipelineSaveDocumentArgs {
  std::string id;
  std::string content;
};
inline auto describe(records::For<PipelineSaveDocumentArgs> r) {
  using A = PipelineSaveDocumentArgs;
  return r.record("PipelineSaveDocumentArgs", r.required("id", &A::id), r.required("content", &A::content));
}

struct PipelineExportArgs {
  std::string id;
  std::string path;
};
inline auto describe(records::For<PipelineExportArgs> r) {
  using A = PipelineExportArgs;
  return r.record("PipelineExportArgs", r.required("id", &A::id), r.required("path", &A::path));
}

struct PipelineChatArgs {
  std::string id;
  std::string message;
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<PipelineChatArgs> r) {
  using A = PipelineChatArgs;
  return r.record("PipelineChatArgs", r.required("id", &A::id), r.required("message", &A::message),
                  r.defaulted("allowUnconfined", &A::allow_unconfined));
}

}  // namespace

const shell::Command research_pipeline_create_command = shell::bind<[](const PipelineCreateArgs& args,
                                                                       state::AppState& state, PipelineStore& store,
                                                                       shell::AppHandle& app) {
  return research_pipeline_create(args.request, state, store, app);
}>;
const shell::Command research_pipeline_list_command =
    shell::bind<[](PipelineStore& store) { return research_pipeline_list(store); }>;
const shell::Command research_pipeline_get_command =
    shell::bind<[](const PipelineIdArgs& args, PipelineStore& store) { return research_pipeline_get(store, args.id); }>;
const shell::Command research_pipeline_save_document_command =
    shell::bind<[](const PipelineSaveDocumentArgs& args, PipelineStore& store) {
      return research_pipeline_save_document(store, args.id, args.content);
    }>;
const shell::Command research_pipeline_export_md_command =
    shell::bind<[](const PipelineExportArgs& args, PipelineStore& store) {
      return research_pipeline_export_md(store, args.id, args.path);
    }>;
const shell::Command research_pipeline_delete_command =
    shell::bind<[](const PipelineIdArgs& args, PipelineStore& store) { research_pipeline_delete(store, args.id); }>;
const shell::Command research_pipeline_chat_command = shell::bind<[](const PipelineChatArgs& args,
                                                                     state::AppState& state, PipelineStore& store,
                                                                     shell::AppHandle& app) {
  return research_pipeline_chat(args.id, args.message, state, store, app, args.allow_unconfined);
}>;

}  // namespace kestrune::commands::research_pipeline
