#pragma once
// Connects the chat's knowledge-base step to the retrieval corpora client.

namespace kestrune::app {

// Once at start: a chat with linked corpora retrieves its contexts through the maker's service.
void connect_rag_retriever();

}  // namespace kestrune::app
