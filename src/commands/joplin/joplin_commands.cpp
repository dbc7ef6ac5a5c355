#include "commands/joplin/joplin_commands.h"

#include "commands/joplin/joplin_client.h"

namespace kestrune::commands::joplin {

std::expected<bool, std::string> joplin_ping(state::AppState& state) {
  auto client = client_from_state(state);
  if (!client) return std::unexpected(client.error());
  return true;
}

std::expected<std::vector<JoplinNotebook>, std::string> joplin_list_notebooks(state::AppState& state) {
  auto client = client_from_state(state);
  if (!client) return std::unexpected(client.error());
  std::vector<JoplinNotebook> notebooks;
  for (std::uint32_t page = 1;; ++page) {
    auto answer = client->exchange(
        net::Request{.url = client->url("folders", "&fields=id,title,parent_id&page=" + std::to_string(page))});
    if (!answer) return std::unexpected("Joplin list notebooks failed: " + std::string(kSendFailed));
    auto listed = records::from_text<Page>(answer->body);
    if (!listed) return std::unexpected("Failed to parse notebooks: " + std::string(kUndecodable));
    std::move(listed->items.begin(), listed->items.end(), std::back_inserter(notebooks));
    if (!listed->has_more) return notebooks;
  }
}

std::expected<JoplinSearchReply, std::string> joplin_search(state::AppState& state, const std::string& query) {
  auto client = client_from_state(state);
  if (!client) return std::unexpected(client.error());
  auto hits = search(*client, query, "Failed to parse Joplin search response: ");
  if (!hits) return std::unexpected(hits.error());
  JoplinSearchReply reply;
  reply.total = hits->items.size();
  reply.notes = std::move(hits->items);
  return reply;
}

std::expected<JoplinSaveReply, std::string> joplin_save_note(state::AppState& state, const JoplinSaveNoteArgs& args) {
  auto client = client_from_state(state);
  if (!client) return std::unexpected(client.error());
  const auto name = args.notebook.value_or(std::string(kDefaultNotebook));
  auto parent = find_or_create_notebook(*client, name);
  if (!parent) return std::unexpected(parent.error());
  auto note = create_note(*client, args.title, args.body, *parent);
  if (!note) return std::unexpected(note.error());
  return JoplinSaveReply{note->id, note->title, name};
}

}  // namespace kestrune::commands::joplin
