#pragma once
// Connects the agents' start_research tool to the research area's run.

namespace kestrune::app {

// Once at start: the tool runs an iterative research report with the application's state and
// knowledge store, and answers with its id, text and figures.
void connect_research();

}  // namespace kestrune::app
