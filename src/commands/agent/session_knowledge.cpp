#include "commands/agent/session_knowledge.h"

#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "knowledge/extraction_task.h"
#include "runtime/cell.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::agent {
namespace {

runtime::Cell<std::string>& xai_origin() {
  static runtime::Cell<std::string> value{"https://api.x.ai"};
  return value;
}

}  // namespace

std::string knowledge_xai_base_url() { return xai_origin().get(); }
void set_knowledge_xai_base_url(std::string origin) { xai_origin().set(std::move(origin)); }

void extract_session_knowledge(std::shared_ptr<shell::AppHandle> app, std::string session_id,
                               std::string sandbox_path) {
  knowledge::ExtractionServices services;
  services.store = [app] { return app->state<knowledge::KnowledgeStoreHandle>(); };
  services.credentials = [app]() -> std::expected<knowledge::XaiCredentials, std::string> {
    auto state = app->state<state::AppState>();
    std::optional<std::string> key = state ? state->xai_api_key->get() : std::nullopt;
    if (!key) {
      return std::unexpected(std::string("XAI_API_KEY not set \u2014 use Trellion mode or provide a direct xAI key"));
    }
    return knowledge::XaiCredentials{std::move(*key), knowledge_xai_base_url()};
  };
  services.post = knowledge::http_json_poster();
  services.emit = [app](std::string_view event, std::string payload) {
    try {
      app->emit(event, std::move(payload));
    } catch (...) {
      // A failure to tell the page is of no consequence to the stored facts.
    }
  };
  // The extraction is a call on the user's xAI key like any other: it is booked as one.
  services.book = [](const std::string& session, const knowledge::ExtractionTokens& tokens) {
    auto record = usage::UsageRecord::create();
    record.session_id = session;
    record.model = knowledge::kExtractionModel;
    record.source = "memory_extraction";
    record.input_tokens = tokens.input_tokens;
    record.output_tokens = tokens.output_tokens;
    usage::record_usage_event("", usage::priced(record));
  };
  knowledge::queue_knowledge_extraction(std::move(services), std::move(session_id), std::move(sandbox_path));
}

}  // namespace kestrune::commands::agent
