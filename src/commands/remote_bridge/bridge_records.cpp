/*
 * Turns a bridge message into frame text through the records layer, without reporting errors.
 */
#include "commands/remote_bridge/bridge_records.h"

namespace kestrune::commands::remote_bridge {

std::string bridge_message_text(const BridgeMessage& message) {
  auto text = records::try_to_text(message);
  return text ? std::move(*text) : std::string();
}

}  // namespace kestrune::commands::remote_bridge
