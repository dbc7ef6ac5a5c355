// One move_to_trash call for every file of a folder of the project (XDG_DATA_HOME names the trash).
//   move_to_trash_bench PROJECT FOLDER
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "commands/agent/executor_tools/edit_branches.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: move_to_trash_bench PROJECT FOLDER\n");
    return 2;
  }
  kestrune::commands::agent::tools::ExecutorContext context;
  context.sandbox_path = argv[1];
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(argv[1]) / argv[2]))
    paths.push_back(entry.path().string());
  const auto answer = kestrune::commands::agent::executor_tools::move_to_trash_tool({{"paths", paths}}, context);
  const bool failed = answer.find("ERROR:") != std::string::npos;
  if (failed) std::cerr << answer;
  return failed ? 1 : 0;
}
