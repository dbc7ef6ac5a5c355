#include "app/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace kestrune::app {
namespace {

struct Job {
  std::function<shell::ShellContext()> builder;
  std::optional<shell::ShellContext> context;
};

void* build(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context = job->builder();
  } catch (const std::exception&) {
    job->context.reset();
  }
  return nullptr;
}

}  // namespace

std::expected<shell::ShellContext, std::string> build_context_on_thread(
    std::function<shell::ShellContext()> builder) {
  Job job{std::move(builder), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected("unable to create thread with 8MiB stack: " +
                           std::string(std::strerror(error)));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    return std::unexpected("the generated application context failed during its creation");
  }
  return std::move(*job.context);
}

}  // namespace kestrune::app
