#pragma once
// "401 Unauthorized": a status code with its reason phrase, as provider error texts show it.

#include <string>

namespace kestrune::commands::embed {

std::string status_text(int status);

}  // namespace kestrune::commands::embed
