#pragma once
// The model providers' base addresses used by the embedding, structured-output, search and
// fill-in-the-middle commands: public defaults, each replaced by its environment variable when set
// (the chat reads the same names).

namespace kestrune::app {

void apply_provider_addresses_from_environment();

}  // namespace kestrune::app
