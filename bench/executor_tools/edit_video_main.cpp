// One edit_video call: the file read, sent as a data address in the JSON body, the job polled
// once without a pause and the result downloaded. Prints the tool's answer.
//   edit_video_bench PROJECT FILE BASE_URL
#include <cstdio>
#include <iostream>

#include "commands/media/agent_media_edit_tools.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: edit_video_bench PROJECT FILE BASE_URL\n");
    return 2;
  }
  namespace tools = kestrune::commands::agent::executor_tools;
  tools::set_video_edit_polling({1, std::chrono::milliseconds(0)});
  kestrune::commands::agent::tools::ExecutorContext context;
  context.sandbox_path = argv[1];
  context.xai_api_key = "bench-key";
  context.xai_base_url = argv[3];
  const auto answer = tools::edit_video_tool({{"video_path", argv[2]}, {"prompt", "make it blue"}}, context);
  std::cout << answer << "\n";
  return answer.starts_with("Video edited successfully") ? 0 : 1;
}
