#pragma once
// Connects the agent's end-of-run re-index to the code graph's own queries.

namespace kestrune::app {

// Once at start: the files an agent run edited are counted, embedded and stored through the
// code graph's queries.
void connect_code_graph_reindex();

}  // namespace kestrune::app
