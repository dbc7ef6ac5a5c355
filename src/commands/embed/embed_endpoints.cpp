#include "commands/embed/embed_endpoints.h"

#include <mutex>

namespace kestrune::commands::embed {
namespace {

std::mutex endpoints_mutex;
EmbedEndpoints& endpoints_cell() {
  static EmbedEndpoints endpoints;
  return endpoints;
}

}  // namespace

EmbedEndpoints embed_endpoints() {
  std::lock_guard lock(endpoints_mutex);
  return endpoints_cell();
}

void set_embed_endpoints(EmbedEndpoints endpoints) {
  std::lock_guard lock(endpoints_mutex);
  endpoints_cell() = std::move(endpoints);
}

}  // namespace kestrune::commands::embed
