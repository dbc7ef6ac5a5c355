#pragma once
// The agent tools save batch results into the project's results file the commands write.

#include "commands/batch/batch_results_file.h"

namespace kestrune::commands::agent::utilities {

using batch::save_batch_results;

}  // namespace kestrune::commands::agent::utilities
