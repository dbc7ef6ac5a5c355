// The chat commands' handlers: each binds its arguments and states to its body.
#include "commands/chat/chat_command_table.h"
#include "commands/chat/chat_media_store.h"
#include "commands/chat/generate_text.h"
#include "commands/chat/page_fetch.h"
#include "commands/chat/prompt_idea.h"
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

struct SaveChatMediaArgs {
  std::string base64_data;
  std::string format;
};
inline auto describe(records::For<SaveChatMediaArgs> r) {
  return r.record("SaveChatMediaArgs", r.required("base64Data", &SaveChatMediaArgs::base64_data),
                  r.required("format", &SaveChatMediaArgs::format));
}

struct LoadChatMediaArgs {
  std::string media_id;
  std::string format;
};
inline auto describe(records::For<LoadChatMediaArgs> r) {
  return r.record("LoadChatMediaArgs", r.required("mediaId", &LoadChatMediaArgs::media_id),
                  r.required("format", &LoadChatMediaArgs::format));
}

}  // namespace

const shell::Command generate_text_command =
    shell::bind<[](GenerateTextArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_text(std::move(args.request), state, app);
    }>;
const shell::Command cancel_generation_command = shell::bind<[](state::AppState& state) { cancel_generation(state); }>;
const shell::Command download_webpage_command =
    shell::bind<[](const DownloadWebpageArgs& args) { return download_webpage(args.url); }>;
const shell::Command generate_prompt_idea_command =
    shell::bind<[](const PromptIdeaArgs& args, state::AppState& state) { return generate_prompt_idea(args, state); }>;
const shell::Command save_chat_media_command =
    shell::bind<[](const SaveChatMediaArgs& args, shell::AppHandle& app) {
      return save_chat_media(args.base64_data, args.format, app);
    }>;
const shell::Command load_chat_media_command =
    shell::bind<[](const LoadChatMediaArgs& args, shell::AppHandle& app) {
      return load_chat_media(args.media_id, args.format, app);
    }>;

}  // namespace kestrune::commands::chat
