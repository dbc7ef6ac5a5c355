#pragma once
// The knowledge extraction at the end of an agent session, over the application's managed
// knowledge store, its xAI key and its events.

#include <memory>
#include <string>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent {

// The xAI origin the extraction posts to (requests add "/v1/..."): the public one unless the
// deployment's xAI address replaces it.
std::string knowledge_xai_base_url();
void set_knowledge_xai_base_url(std::string origin);

void extract_session_knowledge(std::shared_ptr<shell::AppHandle> app, std::string session_id,
                               std::string sandbox_path);

}  // namespace kestrune::commands::agent
