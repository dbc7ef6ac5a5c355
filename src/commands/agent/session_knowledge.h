#pragma once
// The knowledge extraction at the end of an agent session, over the application's managed
// knowledge store, its xAI key and its events.

#include <memory>
#include <string>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent {

void extract_session_knowledge(std::shared_ptr<shell::AppHandle> app, std::string session_id,
                               std::string sandbox_path);

}  // namespace kestrune::commands::agent
