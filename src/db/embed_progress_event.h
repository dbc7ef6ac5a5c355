#pragma once
// "graph-embed-progress": how embedding the code graph's functions goes, from the bulk embedding,
// the embedding import and the embedding after an agent run alike. One JSON object whose "phase"
// names the step, with the step's own counts; its keys in byte order.

#include <nlohmann/json.hpp>

#include "shell/event.h"

namespace kestrune::db {

inline constexpr shell::PageEvent<nlohmann::json> kEmbedProgress{"graph-embed-progress"};

}  // namespace kestrune::db
