// A long text argument on its way from the page's message to the command's body is copied once
// (out of the message text); every further holder takes it over. Counted at the allocator: this
// executable replaces operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "shell/bind.h"
#include "shell/headless_shell.h"

namespace {

std::atomic<std::size_t> large_threshold{SIZE_MAX};
std::atomic<int> large_allocations{0};

void* allocate(std::size_t size) {
  if (size >= large_threshold.load(std::memory_order_relaxed)) large_allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kestrune::shell {
namespace {

struct NoteArgs {
  std::string text;
  std::optional<std::string> title;
};
inline auto describe(records::For<NoteArgs> r) {
  return r.record("NoteArgs", r.required("text", &NoteArgs::text), r.optional("title", &NoteArgs::title));
}

std::atomic<std::size_t> received{0};
const Command keep_note = bind<[](NoteArgs args) {
  received = args.text.size() + args.title->size();
}>;

TEST(ArgumentCopies, ALongTextArgumentIsCopiedOnceFromTheMessage) {
  AppBuilder builder;
  builder.handler([](Call& call) {
    if (call.command != "keep_note") return false;
    keep_note.run(std::move(call));
    return true;
  });
  auto shell = std::move(*HeadlessShell::build(std::move(builder), ShellContext{}));
  constexpr std::size_t kSize = 8 << 20;
  const std::string message = R"({"id":1,"cmd":"keep_note","payload":{"text":")" + std::string(kSize, 'a') +
                              R"(","title":")" + std::string(kSize, 'b') + R"("}})";
  std::vector<Reply> replies;
  large_threshold = kSize;
  shell->router().handle_message(message, CallOrigin{"main", "kestrune://localhost/"},
                                 [&](std::uint64_t, const Reply& reply) { replies.push_back(reply); });
  large_threshold = SIZE_MAX;
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok) << replies[0].json;
  EXPECT_EQ(received, 2 * kSize);
  EXPECT_EQ(large_allocations, 2) << "one copy of each text";
}

}  // namespace
}  // namespace kestrune::shell
