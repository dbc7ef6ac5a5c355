// The chat commands' handlers: each binds its arguments and states to its body.
#include "commands/chat/chat_command_table.h"
#include "commands/chat/generate_text.h"
#include "commands/chat/page_fetch.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {
namespace {

struct GenerateTextArgs {
  ChatRequest request;
};
inline auto describe(records::For<GenerateTextArgs> r) {
  return r.record("GenerateTextArgs", r.required("request", &GenerateTextArgs::request));
}

struct DownloadWebpageArgs {
  std::string url;
};
inline auto describe(records::For<DownloadWebpageArgs> r) {
  return r.record("DownloadWebpageArgs", r.required("url", &DownloadWebpageArgs::url));
}

}  // namespace

const shell::Command generate_text_command =
    shell::bind<[](GenerateTextArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_text(std::move(args.request), state, app);
    }>;
const shell::Command cancel_generation_command = shell::bind<[](state::AppState& state) { cancel_generation(state); }>;
const shell::Command download_webpage_command =
    shell::bind<[](const DownloadWebpageArgs& args) { return download_webpage(args.url); }>;

}  // namespace kestrune::commands::chat
