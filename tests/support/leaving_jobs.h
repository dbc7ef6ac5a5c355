#pragma once
// The ways a model's command moves a job out of its process group, each leaving `job` (a program
// and one argument, "sleep <tag>") running: a session of its own, a shell's job control, a
// daemon's double fork, a tmux server, Python's and node's own ways. Each is a line for bash.

#include <string>
#include <vector>

namespace kestrune::testing {

struct LeavingJob {
  const char* name;
  std::string line;
};

// `folder`: where the tmux server's socket goes, so that no server of the user's is asked.
inline std::vector<LeavingJob> jobs_leaving_the_group(const std::string& job, const std::string& folder) {
  const std::string quiet = " >/dev/null 2>&1";
  const std::string program = job.substr(0, job.find(' '));
  const std::string argument = job.substr(job.find(' ') + 1);
  const std::string words = "['" + program + "','" + argument + "']";
  return {
      {"setsid", "setsid " + job + quiet + " &"},
      {"set -m", "set -m; " + job + quiet + " &"},
      {"double fork", "(setsid sh -c '" + job + quiet + " &' &)"},
      {"tmux new -d", "tmux -S '" + folder + "/tmux' new -d '" + job + "'"},
      {"python start_new_session", "python3 -c \"import subprocess as s; s.Popen(" + words +
                                       ", start_new_session=True, stdout=s.DEVNULL, stderr=s.DEVNULL)\""},
      {"python process_group=0", "python3 -c \"import subprocess as s; s.Popen(" + words +
                                     ", process_group=0, stdout=s.DEVNULL, stderr=s.DEVNULL)\""},
      {"node detached", "node -e \"require('child_process').spawn('" + program + "',['" + argument +
                            "'],{detached:true,stdio:'ignore'}).unref()\""},
  };
}

}  // namespace kestrune::testing
