// The command guard with coreutils and a bypass corpus, the transcript reader and list, the tool
// list, the cut tool output and the managed session's event payloads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/dates.h"
#include "commands/voice/voice_events.h"
#include "commands/voice/voice_session.h"
#include "commands/voice/voice_tool_schema.h"
#include "commands/voice/voice_transcript.h"
#include "safe_exec/safe_exec.h"

namespace kestrune::commands::voice {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

fs::path scratch(const std::string& name) {
  auto folder = fs::temp_directory_path() / ("voice-parts-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder / "box" / "sub");
  return fs::canonical(folder);
}

TEST(SafeExec, RunsAllowedProgramsAndRefusesEverythingElse) {
  const fs::path root = scratch("exec");
  const std::string box = (root / "box").string();
  std::ofstream(root / "secret.txt") << "secret";
  std::ofstream(root / "box" / "inside.txt") << "inside";
  fs::create_symlink(root / "secret.txt", root / "box" / "link");
  std::ofstream(root / "box" / "ls") << "#!/bin/sh\necho fake\n";
  fs::permissions(root / "box" / "ls", fs::perms::owner_all);
  const std::string allow_prefix = "Binary '";
  struct Case {
    std::string command;
    std::vector<std::string> args;
    bool ok;
    std::string text;  // the output, or the start of the refusal
  };
  const Case cases[] = {
      {"cat", {"inside.txt"}, true, "inside"},
      {"cat", {"sub/../inside.txt"}, true, "inside"},
      {"/usr/bin/cat", {"inside.txt"}, true, "inside"},
      {"ls", {"-d", "sub"}, true, "sub\n"},
      {"touch", {"sub/new.txt"}, true, "(exit code: 0)"},
      {"cat", {"missing"}, true, "[stderr]\ncat: missing: No such file or directory\n"},
      {"ls -la", {}, false, "Binary 'ls -la' is not in the allowlist. Allowed: ls, cat, head,"},
      {"rm", {"inside.txt"}, false, "Binary 'rm' is not in the allowlist."},
      {"", {}, false, "Binary '' is not in the allowlist."},
      {"./ls", {}, false, "Binary 'ls' is not in the allowlist."},
      {"grep", {"-E", "a|b"}, false, "Blocked pattern detected in arguments: '|'"},
      {"echo", {"x", "&&", ";"}, false, "Blocked pattern detected in arguments: ';'"},
      {"echo", {":(){ :|:& };:"}, false, "Blocked pattern detected in arguments: ';'"},
      {"cat", {"../secret.txt"}, false, "Path '../secret.txt' resolves outside sandbox (" + box + ")"},
      {"cat", {"/etc/passwd"}, false, "Path '/etc/passwd' resolves outside sandbox"},
      {"cat", {"sub/../../secret.txt"}, false, "Path 'sub/../../secret.txt' resolves outside sandbox"},
      {"cat", {"./link"}, false, "Path './link' resolves outside sandbox"},
      {"cp", {"inside.txt", ".."}, false, "Path '..' resolves outside sandbox"},
      {"tar", {"-cf", "x.tar", "--directory=/etc", "passwd"}, false, "Path '/etc' resolves outside sandbox"},
      {"find", {"-o/tmp"}, false, "Path '/tmp' resolves outside sandbox"},
      {"cat", {"~/x"}, false, "Path '~/x' resolves outside sandbox"},
  };
  for (const auto& c : cases) {
    auto ran = safe_exec::safe_exec(c.command, c.args, box, 30s);
    ASSERT_EQ(ran.has_value(), c.ok) << c.command << " " << (ran ? *ran : ran.error());
    const std::string text = ran ? *ran : ran.error();
    if (c.ok) EXPECT_EQ(text, c.text) << c.command;
    else EXPECT_TRUE(text.starts_with(c.text)) << c.command << ": " << text;
  }
  // The environment is cleared down to the list, and the sandbox is the working folder.
  ::setenv("KESTRUNE_VOICE_SECRET", "leak", 1);
  auto env = safe_exec::safe_exec("python3", {"-c", "import os;print(sorted(os.environ))"}, box, 30s);
  ASSERT_FALSE(env);  // ";" is a blocked pattern
  auto printed = safe_exec::safe_exec("python3", {"-c", "import os\nprint(os.getcwd(), 'KESTRUNE_VOICE_SECRET' in os.environ, os.environ['PWD'])"}, box, 30s);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(*printed, box + " False " + box + "\n");
  auto slow = safe_exec::safe_exec("python3", {"-c", "import time\ntime.sleep(30)"}, box, 1s);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "Command timed out after 1s");
  auto status = safe_exec::safe_exec("python3", {"-c", "raise SystemExit(3)"}, box, 30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, "(exit code: 3)");
  fs::remove_all(root);
}

TEST(VoiceTranscript, ReadsLenientlyAndListsNewestFirst) {
  const fs::path root = scratch("transcript");
  const std::string box = (root / "box").string();
  auto log = voice_sessions_dir("a", box);
  append_voice_transcript(log, "system", "Voice session started");
  append_voice_transcript(log, "user", "  hello  ");
  append_voice_transcript(log, "User", "not a turn");
  append_voice_transcript(log, "assistant", " \t ");
  EXPECT_EQ(log.turns, 1u);
  voice_session_summary(log);
  const auto entries = voice_get_transcript(box, "a");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[1].text, "  hello  ");
  EXPECT_TRUE((*entries)[3].text.starts_with("Session ended after 0s, 1 turns"));

  const fs::path folder = voice_sessions_folder(box);
  const std::string long_user(81, 'x');
  std::ofstream(folder / "b.jsonl") << R"({"ts":"2026-01-01T23:59:50Z","speaker":"user","text":")" << long_user
                                    << "\"}\r\n\n"
                                    << "garbage\n"
                                    << R"(["2026-01-02T00:00:10Z","assistant","bye"])";
  std::ofstream(folder / "c.jsonl") << "nothing good\n{\"ts\":1}\n";
  std::ofstream(folder / "d.JSONL") << R"({"ts":"2030-01-01T00:00:00Z","speaker":"user","text":"x"})";
  std::ofstream(folder / ".jsonl") << R"({"ts":"2030-01-01T00:00:00Z","speaker":"user","text":"x"})";
  // Stamped a day ahead of the clock, so it lists first whatever day the test runs.
  const auto tomorrow = std::chrono::duration_cast<std::chrono::seconds>(
                            (std::chrono::system_clock::now() + 24h).time_since_epoch())
                            .count();
  std::ofstream(folder / "e.jsonl") << R"({"ts":")" << base::format_utc_iso8601(tomorrow)
                                    << R"(","speaker":"user","text":"hi","extra":1})";
  auto listed = voice_list_sessions(box);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  // Newest first: e (tomorrow), a (stamped now), b (2026-01-01).
  EXPECT_EQ((*listed)[0].id, "e");
  EXPECT_EQ((*listed)[0].duration_secs, 0u);
  EXPECT_EQ((*listed)[1].id, "a");
  const auto& b = (*listed)[2];
  EXPECT_EQ(b.id, "b");
  EXPECT_EQ(b.duration_secs, 20u);  // across midnight: the whole time stamps count
  EXPECT_EQ(b.turn_count, 2u);
  EXPECT_EQ(b.preview, std::string(80, 'x') + "...");
  EXPECT_TRUE(voice_get_transcript(box, "c")->empty());
  EXPECT_TRUE(voice_get_transcript(box, "none")->empty());
  for (const char* bad : {"..", ".", "", "a/b", "../x"}) {
    EXPECT_EQ(voice_get_transcript(box, bad).error(), kRefusedSessionId) << bad;
    EXPECT_EQ(voice_delete_session(box, bad).error(), kRefusedSessionId) << bad;
  }
  EXPECT_TRUE(voice_delete_session(box, "none"));
  EXPECT_TRUE(voice_list_sessions((root / "nowhere").string())->empty());
  EXPECT_EQ(time_of_day("2026-01-01T+01:02:03Z"), 3723u);
  EXPECT_EQ(time_of_day("2026-01-01 01:02:03"), std::nullopt);
  fs::remove_all(root);
}

TEST(VoiceTools, ElevenToolsInOrderWithSortedKeys) {
  const auto tools = voice_tool_schema();
  ASSERT_EQ(tools.size(), 11u);
  const char* names[] = {"read_file",       "list_directory",   "search_code",     "write_file",
                         "execute_command", "edit_file",        "save_memory_fact", "search_memories",
                         "move_to_trash",   "generate_image",   "generate_video"};
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(tools[i]["name"], names[i]);
  EXPECT_EQ(tools[1]["parameters"]["required"], json::array());
  EXPECT_EQ(tools[4]["parameters"]["properties"]["args"]["items"], json({{"type", "string"}}));
  EXPECT_TRUE(tools[0].dump().starts_with(R"({"description":"Read a file's contents. Large files are automatically truncated )"
                                          "\xe2\x80\x94"));
  EXPECT_TRUE(tools[0].dump().ends_with(R"("type":"function"})"));
}

TEST(VoiceTools, OutputIsCutOnLinesAndCharacters) {
  EXPECT_EQ(truncate_tool_output(std::string(4000, 'a')), std::string(4000, 'a'));
  EXPECT_EQ(truncate_tool_output(std::string(4001, 'a')),
            std::string(4000, 'a') + "\n\n... [truncated \xe2\x80\x94 output was 4001 bytes, showing first 4000]");
  EXPECT_EQ(truncate_tool_output("ab\n" + std::string(4000, 'c')),
            "ab\n\n... [truncated \xe2\x80\x94 output was 4003 bytes, showing first 2]");
  const std::string split = std::string(3999, 'a') + "\xc3\xa9" + "zz";
  EXPECT_EQ(truncate_tool_output(split),
            std::string(3999, 'a') + "\n\n... [truncated \xe2\x80\x94 output was 4003 bytes, showing first 3999]");
}

// The function's output goes to the service with its members in the documented order.
TEST(VoiceTools, FunctionOutputKeepsItsMemberOrder) {
  EXPECT_EQ(function_output_message("c1", "say \"hi\"\n"),
            R"({"type":"conversation.item.create","item":{"type":"function_call_output","call_id":"c1",)"
            R"("output":"say \"hi\"\n"}})");
}

TEST(VoiceManagedEvents, PayloadsFollowTheServerEvent) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"session.updated"})", R"({"type":"session.created"})"},
      {R"({"type":"session.created","x":1})", R"({"type":"session.created","x":1})"},
      {R"({"type":"response.output_audio.delta","delta":"QQ"})", R"({"delta":"QQ","type":"response.audio.delta"})"},
      {R"({"type":"conversation.item.input_audio_transcription.completed"})",
       R"({"transcript":"","type":"conversation.item.input_audio_transcription.completed"})"},
      {R"({"type":"error"})", R"({"error":{"message":"unknown error"},"type":"error"})"},
      {"hello", R"("hello")"},
  };
  for (const auto& [message, payload] : cases) EXPECT_EQ(managed_event_payload(message).dump(), payload) << message;
}

// Each payload against its members in the order its record gives them. Text that is not
// UTF-8 made the old writer throw; it is now written with U+FFFD in its place.
TEST(VoiceEvents, EveryPayloadKeepsTheBytesItHad) {
  using nlohmann::ordered_json;
  const std::string quoted = "say \"hi\"\n";
  const std::pair<std::string, std::string> cases[] = {
      {shell::payload_text(VoiceSpeech{true}), ordered_json{{"speaking", true}}.dump()},
      {shell::payload_text(VoiceTranscriptDone{"input", quoted}),
       ordered_json{{"source", "input"}, {"transcript", quoted}}.dump()},
      {shell::payload_text(VoiceTranscriptDelta{"Su", "output"}), ordered_json{{"delta", "Su"}, {"source", "output"}}.dump()},
      {shell::payload_text(VoiceAudioDelta{"AAAA"}), ordered_json{{"delta", "AAAA"}}.dump()},
      {shell::payload_text(VoiceFunctionCall{"read_file", "c1", R"({"path":"a"})", "executing"}),
       ordered_json{{"name", "read_file"}, {"callId", "c1"}, {"arguments", R"({"path":"a"})"}, {"status", "executing"}}.dump()},
      {shell::payload_text(VoiceToolResult{"c1", "read_file", quoted, "blocked"}),
       ordered_json{{"callId", "c1"}, {"name", "read_file"}, {"result", quoted}, {"status", "blocked"}}.dump()},
      {shell::payload_text(VoicePermissionRequest{"r1", "write_file", "Write a", "text", true, std::nullopt}),
       ordered_json{{"requestId", "r1"}, {"toolName", "write_file"}, {"description", "Write a"}, {"preview", "text"},
                    {"highRisk", true}, {"diff", nullptr}}.dump()},
      {shell::payload_text(VoiceError{"WebSocket read error: \x01"}),
       ordered_json{{"message", "WebSocket read error: \x01"}}.dump()},
      {shell::payload_text(nlohmann::json::parse(R"({"b":[{"remaining":9,"name":"requests"}],"a":null})")),
       nlohmann::json::parse(R"({"b":[{"remaining":9,"name":"requests"}],"a":null})").dump()},
      {shell::payload_text(nlohmann::json()), "null"},
      {shell::payload_text(VoiceError{"bad \xff byte"}), "{\"message\":\"bad \xef\xbf\xbd byte\"}"},
  };
  for (const auto& [now, before] : cases) EXPECT_EQ(now, before);
}

}  // namespace
}  // namespace kestrune::commands::voice
