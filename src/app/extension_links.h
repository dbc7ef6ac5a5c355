#pragma once
// Hands the installed user extensions to the tool guard (their tools' permissions) and to the
// agent runs (their tools' definitions).

namespace kestrune::app {

void connect_user_extensions();

}  // namespace kestrune::app
