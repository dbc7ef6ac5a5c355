#pragma once
// Connects computer use to the activity log and to the permission channel.

namespace kestrune::app {

// Once at start: a computer-use session's end is written to the activity log, and its
// confirmations are asked through the application's permission channel.
void connect_computer_use();

}  // namespace kestrune::app
