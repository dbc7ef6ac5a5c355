#include "commands/joplin/joplin_tools.h"

#include "commands/joplin/joplin_agent_tools.h"
#include "commands/chat/chat_note_tools.h"
#include "commands/joplin/joplin_client.h"

namespace kestrune::commands::joplin {

void install_joplin_tools() {
  agent::executor_tools::set_joplin_service(agent::executor_tools::JoplinService{
      .search_notes = [](const std::string& query, const std::string& token) { return search_notes(token, query); },
      .save_note = [](const std::string& title, const std::string& body, const std::optional<std::string>& notebook,
                      const std::string& token) { return save_note(token, title, body, notebook); },
  });
  chat::set_joplin_notes(chat::JoplinNotes{
      .search = [](const std::string& token, const std::string& query) { return search_notes_result(token, query); },
      .save = [](const std::string& token, const std::string& title, const std::string& body,
                 const std::optional<std::string>& notebook) { return save_note_result(token, title, body, notebook); },
  });
}

}  // namespace kestrune::commands::joplin
