#include "process/bubblewrap_start.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "process/call_init_protocol.h"
#include "process/carried_program.h"

// The first process's program, built from call_init.c and embedded by call_init_image.S.
extern "C" const unsigned char kestrune_call_init_image[];
extern "C" const unsigned char kestrune_call_init_image_end[];

namespace kestrune::process {
namespace {

// Since Linux 6.3 a memory file is made runnable or not on purpose; where vm.memfd_noexec asks,
// one made without saying is refused or logged. Older kernels know no such flag.
constexpr unsigned kMemoryFileNoExec = 0x0008U;  // MFD_NOEXEC_SEAL

// Every descriptor handed over is numbered above those bubblewrap gets.
constexpr int kAboveHanded = KESTRUNE_CALL_REPORT_FD + 1;

std::expected<base::UniqueFd, int> above_handed(int fd) {
  if (fd < 0) return std::unexpected(errno);
  base::UniqueFd owned(fd);
  if (fd >= kAboveHanded) return owned;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kAboveHanded);
  if (moved < 0) return std::unexpected(errno);
  return base::UniqueFd(moved);
}

std::expected<base::UniqueFd, int> memory_file(const char* name) {
  int fd = ::memfd_create(name, MFD_CLOEXEC | kMemoryFileNoExec);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name, MFD_CLOEXEC);
  return above_handed(fd);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Texts each ending in a NUL, in a memory file read from its start.
std::expected<base::UniqueFd, int> nul_separated(const char* name, std::span<const std::string_view> texts) {
  auto file = memory_file(name);
  if (!file) return file;
  for (const std::string_view text : texts) {
    if (text.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
    if (const int error = write_all(file->get(), text); error != 0) return std::unexpected(error);
    if (const int error = write_all(file->get(), std::string_view("\0", 1)); error != 0) return std::unexpected(error);
  }
  if (::lseek(file->get(), 0, SEEK_SET) != 0) return std::unexpected(errno);
  return file;
}

std::expected<base::UniqueFd, int> make_init_file(bool& reusable) {
  auto carried =
      carried_program(KESTRUNE_CALL_INIT_NAME, std::span(kestrune_call_init_image, kestrune_call_init_image_end));
  if (!carried) return std::unexpected(carried.error());
  reusable = carried->reusable;
  return above_handed(carried->file.release());
}

struct InitProgram {
  base::UniqueFd fd;  // kept only where it is a sealed memory file
  int error = 0;
};

// Made once per process where it can be sealed, so that nothing can change it; otherwise each
// start makes its own (process/carried_program.h).
InitProgram make_init_program() {
  bool reusable = false;
  auto file = make_init_file(reusable);
  if (!file) return {{}, file.error()};
  if (!reusable) return {};
  return {std::move(*file), 0};
}

const InitProgram& init_program() {
  static const InitProgram program = make_init_program();
  return program;
}

}  // namespace

std::expected<BubblewrapStart, int> BubblewrapStart::prepare(std::span<const std::string> options,
                                                             std::string_view file, std::string_view argv0,
                                                             std::span<const std::string> args) {
  if (init_program().error != 0) return std::unexpected(init_program().error);
  BubblewrapStart start;
  if (!init_program().fd) {
    bool reusable = false;
    auto own = make_init_file(reusable);
    if (!own) return std::unexpected(own.error());
    start.init_ = std::move(*own);
  }
  // Ours is the namespace's first process, named as nothing of the program.
  start.arguments_.assign(options.begin(), options.end());
  for (const char* word : {"--as-pid-1", "--argv0", KESTRUNE_CALL_INIT_NAME, "--", KESTRUNE_CALL_INIT_PATH})
    start.arguments_.emplace_back(word);
  std::vector<std::string_view> words = {file, argv0};
  words.insert(words.end(), args.begin(), args.end());
  auto words_file = nul_separated("kestrune-call-words", words);
  if (!words_file) return std::unexpected(words_file.error());
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  auto report_read = above_handed(report[0]);
  auto report_write = above_handed(report[1]);
  if (!report_read) return std::unexpected(report_read.error());
  if (!report_write) return std::unexpected(report_write.error());
  // Read once bubblewrap has ended, when the first process has written all it will.
  ::fcntl(report_read->get(), F_SETFL, O_NONBLOCK);
  start.words_ = std::move(*words_file);
  start.report_read_ = std::move(*report_read);
  start.report_write_ = std::move(*report_write);
  return start;
}

std::array<BubblewrapStart::Passed, 3> BubblewrapStart::passed() const {
  const int init = init_ ? init_.get() : init_program().fd.get();
  return {Passed{init, KESTRUNE_CALL_INIT_FD}, Passed{words_.get(), KESTRUNE_CALL_WORDS_FD},
          Passed{report_write_.get(), KESTRUNE_CALL_REPORT_FD}};
}

std::optional<InsideEnding> BubblewrapStart::ending(std::optional<int> bubblewrap_status) const {
  // The first process writes once; a second report is another process's, and then neither is
  // known to be the first process's own.
  kestrune_call_report told[2]{};
  ssize_t got;
  do {
    got = ::read(report_read_.get(), told, sizeof told);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof told[0])) return std::nullopt;
  std::optional<InsideEnding> ending;
  int exit_code = 0;
  if (told[0].kind == KESTRUNE_CALL_NOT_STARTED) {
    ending = InsideEnding{false, told[0].value};
    exit_code = 127;
  } else if (told[0].kind == KESTRUNE_CALL_ENDED) {
    const int status = told[0].value;
    ending = InsideEnding{true, status};
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  // The first process exits as it reported (call_init.c), and bubblewrap exits as it did.
  if (!ending) return std::nullopt;
  if (bubblewrap_status && (!WIFEXITED(*bubblewrap_status) || WEXITSTATUS(*bubblewrap_status) != exit_code))
    return std::nullopt;
  return ending;
}

}  // namespace kestrune::process
