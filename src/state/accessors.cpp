#include "state/accessors.h"

#include "state/maker_service.h"

namespace kestrune::state {

std::expected<Credentials, std::string> xai_credentials(const AppState& state) {
  auto key = state.xai_api_key->get();
  if (!key) return std::unexpected("XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  return Credentials{std::move(*key), std::string(xai_base_url)};
}

std::expected<Credentials, std::string> xai_or_trellion_credentials(const AppState& state) {
  if (state.use_trellion->get()) {
    if (auto key = state.tai_api_key->get()) {
      return Credentials{std::move(*key), maker_service_base_url()};
    }
  }
  return xai_credentials(state);
}

std::optional<::trellion::sdk::TrellionClient> active_trellion_client(const AppState& state) {
  if (!state.use_trellion->get()) return std::nullopt;
  auto client = state.trellion_client->get();
  if (!client) return std::nullopt;
  return *client;
}

void remove_pending_transfer(const SharedMap<TransferResponder, std::mutex>& transfers, const std::string& id) {
  TransferResponder released;
  {
    std::lock_guard lock(transfers->mutex);
    auto found = transfers->entries.find(id);
    if (found == transfers->entries.end()) return;
    released = std::move(found->second);
    transfers->entries.erase(found);
  }
  // `released` goes out of scope unanswered here, outside the lock: its waiter sees a broken promise.
}

}  // namespace kestrune::state
