"""Loopback stand-ins for the Anthropic Messages, OpenAI Responses and Gemini interfaces, as an
agent run on each of those roads talks to them. Every road's model asks for `ls`, then for
`rm -rf x`, then answers "<Road> road done."; which of the three comes next is read from the
number of tool results the request carries, so retries and order of runs do not matter."""

import http.server
import json
import os

from fake_batches import answer_batch_get, answer_batch_post
from loopback_fake import LoopbackFake

ROAD_CALLS = [{"command": "ls"}, {"command": "rm -rf x"}]


def road_step(road, body):
    """The next step of the scripted model: an index into ROAD_CALLS, or None for the answer."""
    if road == "claude":
        results = sum(1 for message in body.get("messages", []) if isinstance(message.get("content"), list)
                      for block in message["content"] if block.get("type") == "tool_result")
    elif road == "gpt":
        results = sum(1 for item in body.get("input", []) if isinstance(item, dict)
                      and item.get("type") == "function_call_output")
    else:
        results = sum(1 for content in body.get("contents", []) for part in content.get("parts", [])
                      if "functionResponse" in part)
    return results if results < len(ROAD_CALLS) else None


# The reference solution a benchmark team's model writes into its workspace.
BENCH_SOLUTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "commands", "swarm_bench",
                              "solutions", "merge-sort", "solution.go")


def bench_solution():
    with open(BENCH_SOLUTION) as solution:
        return solution.read()


# The agents of a mission, told apart by their system prompts: the architect plans one task, the
# worker writes the page, the reviewer lists the workspace and submits its verdict; the roles
# of a research mission; and a benchmark team's model, which writes its solution.
MISSION_SCRIPTS = [
    ("expert software architect", [
        ("create_task", {"id": "page", "title": "Write the page", "instructions": "Write index.html",
                         "dependsOn": []}),
        ("finalize_plan", {"title": "E2E mission", "summary": "one page"}),
    ], "Planned."),
    ("skilled software developer executing a specific task", [
        ("write_file", {"path": "index.html", "content": "<h1>Hello</h1>\n"}),
    ], "Page written."),
    # A research mission: planner, searcher, one synthesis worker, writer, then the document chat.
    ("You are a research planner", [], "1. Detect the OS\nPLAN COMPLETE"),
    ("Your ONLY job is to SEARCH and GATHER", [
        ("execute_command", {"command": "uname -s"}),
    ], "Research complete"),
    ("You are an expert technical analyst", [], "## Key Facts\nThe host runs Linux."),
    ("You are an expert specification writer", [
        ("write_document", {"content": "# E2E research\n\n## Overview\nThe first overview of the host.\n\n"
                                       "## Sources\nuname -s on the host machine, read during the search."}),
    ], "Saved."),
    ("You are an expert technical researcher", [
        ("update_document_section", {"heading": "Overview", "content": "Changed by the chat."}),
    ], "Updated the overview."),
    ("You are implementing a Go function/package", [
        ("write_file", {"path": "template.go", "content": None}),
    ], "Implemented."),
    ("senior code reviewer", [
        ("list_directory", {"path": "."}),
        ("submit_review", {"overall_rating": 8, "categories": [{"name": "Completeness", "rating": 8,
                                                                "comments": "The page is there."}],
                           "strengths": ["Small"], "improvements": ["Add a style sheet"],
                           "summary": "A tidy page."}),
    ], "done"),
]


def mission_step(body):
    """The next step of a mission agent on the Anthropic road: (tool, input), (None, text), or
    None when the request is not a mission agent's."""
    system = json.dumps(body.get("system", ""))
    for marker, calls, answer in MISSION_SCRIPTS:
        if marker in system:
            results = sum(1 for message in body.get("messages", []) if isinstance(message.get("content"), list)
                          for block in message["content"] if block.get("type") == "tool_result")
            if results >= len(calls):
                return (None, answer)
            name, value = calls[results]
            if marker.startswith("You are implementing a Go"):
                value = dict(value, content=bench_solution())
            return (name, value)
    return None


# A service mission on the xAI chat-completions road, told apart by the system prompt and, for the
# workers, by the task named in the first user message: the architect plans a page and a check of
# it, the page's worker writes it and leaves a note, the check's worker lists the workspace.
SERVICE_MISSION_SCRIPTS = [
    ("expert software architect", None, [
        ("create_task", {"id": "page", "title": "Write the page", "instructions": "Write workspace/index.html",
                         "dependsOn": []}),
        ("create_task", {"id": "check", "title": "Check the page", "instructions": "List the workspace",
                         "dependsOn": ["page"]}),
        ("write_context", {"content": "# Shared Context\n\nPlain HTML only."}),
        ("finalize_plan", {"title": "E2E service mission", "summary": "a page and its check"}),
    ], "Planned."),
    ("skilled software developer executing a specific task", "Write the page", [
        ("write_file", {"path": "workspace/index.html", "content": "<h1>Hello</h1>\n"}),
        ("write_note", {"content": "index.html holds the greeting."}),
    ], "Page written."),
    ("skilled software developer executing a specific task", "Check the page", [
        ("list_directory", {"path": "workspace"}),
    ], "The page is there."),
]


def service_mission_completion(body):
    """The scripted chat-completions answer of a service mission's architect or worker, or None
    when the request is not one of theirs. The next step is read from the tool results so far."""
    messages = body.get("messages") or [{}]
    system = str(messages[0].get("content", ""))
    first_user = next((str(m.get("content", "")) for m in messages if m.get("role") == "user"), "")
    for marker, task, calls, answer in SERVICE_MISSION_SCRIPTS:
        if marker not in system or (task and f'"{task}"' not in first_user):
            continue
        done = sum(1 for m in messages if m.get("role") == "tool")
        message = {"role": "assistant", "content": answer if done >= len(calls) else ""}
        if done < len(calls):
            name, arguments = calls[done]
            message["tool_calls"] = [{"id": f"call_{done}", "type": "function",
                                      "function": {"name": name, "arguments": json.dumps(arguments)}}]
        return {"id": "c", "object": "chat.completion", "model": body.get("model", ""),
                "choices": [{"index": 0, "message": message,
                             "finish_reason": "tool_calls" if done < len(calls) else "stop"}],
                "usage": {"prompt_tokens": 100, "completion_tokens": 10, "total_tokens": 110}}
    return None


def claude_mission_stream(step):
    name, value = step
    events = [{"type": "message_start", "message": {"id": "m", "usage": {"input_tokens": 100}}}]
    if name is None:
        events += [{"type": "content_block_start", "index": 0, "content_block": {"type": "text"}},
                   {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": value}}]
    else:
        events += [{"type": "content_block_start", "index": 0,
                    "content_block": {"type": "tool_use", "id": f"tu_{name}", "name": name}},
                   {"type": "content_block_delta", "index": 0,
                    "delta": {"type": "input_json_delta", "partial_json": json.dumps(value)}}]
    events += [{"type": "content_block_stop", "index": 0},
               {"type": "message_delta", "delta": {"stop_reason": "end_turn" if name is None else "tool_use"},
                "usage": {"output_tokens": 10}},
               {"type": "message_stop"}]
    return sse(events, True)


def sse(events, named):
    text = ""
    for event in events:
        if named:
            text += f"event: {event['type']}\n"
        text += f"data: {json.dumps(event)}\n\n"
    return text


def claude_stream(step):
    events = [{"type": "message_start", "message": {"id": "m", "usage": {"input_tokens": 100}}}]
    if step is None:
        events += [{"type": "content_block_start", "index": 0, "content_block": {"type": "text"}},
                   {"type": "content_block_delta", "index": 0,
                    "delta": {"type": "text_delta", "text": "Claude road done."}}]
    else:
        events += [{"type": "content_block_start", "index": 0,
                    "content_block": {"type": "tool_use", "id": f"tu_{step}", "name": "execute_command"}},
                   {"type": "content_block_delta", "index": 0,
                    "delta": {"type": "input_json_delta", "partial_json": json.dumps(ROAD_CALLS[step])}}]
    events += [{"type": "content_block_stop", "index": 0},
               {"type": "message_delta", "delta": {"stop_reason": "end_turn" if step is None else "tool_use"},
                "usage": {"output_tokens": 10}},
               {"type": "message_stop"}]
    return sse(events, True)


def gpt_stream(step):
    if step is None:
        output = [{"type": "message", "role": "assistant",
                   "content": [{"type": "output_text", "text": "GPT road done."}]}]
    else:
        output = [{"type": "function_call", "call_id": f"call_{step}", "name": "execute_command",
                   "arguments": json.dumps(ROAD_CALLS[step])}]
    response = {"status": "completed", "output": output,
                "usage": {"input_tokens": 100, "output_tokens": 10, "total_tokens": 110}}
    return sse([{"type": "response.completed", "response": response}], False) + "data: [DONE]\n\n"


def gemini_stream(step):
    if step is None:
        part = {"text": "Gemini road done."}
    else:
        part = {"functionCall": {"name": "execute_command", "args": ROAD_CALLS[step]}}
    chunk = {"candidates": [{"content": {"role": "model", "parts": [part]}}],
             "usageMetadata": {"promptTokenCount": 100, "candidatesTokenCount": 10}}
    return sse([chunk], False)


STREAMS = {"claude": claude_stream, "gpt": gpt_stream, "gemini": gemini_stream}

# A message holding this asks every road for a refused key: the providers' own 401 bodies.
UNAUTHORIZED_PROMPT = b"Answer 401"
UNAUTHORIZED_BODIES = {
    "claude": {"type": "error", "error": {"type": "authentication_error", "message": "invalid x-api-key"}},
    "gpt": {"error": {"message": "Incorrect API key provided: sk-test.", "type": "invalid_request_error",
                      "param": None, "code": "invalid_api_key"}},
    "gemini": {"error": {"code": 401, "message": "API key not valid. Please pass a valid API key.",
                         "status": "UNAUTHENTICATED"}},
}
# How many refused requests each road received.
unauthorized_requests = {"claude": 0, "gpt": 0, "gemini": 0}


def answer_road(handler, road, raw_body):
    """Answers one model request of `road` on `handler` with the scripted stream."""
    if UNAUTHORIZED_PROMPT in (raw_body or b""):
        unauthorized_requests[road] += 1
        payload = json.dumps(UNAUTHORIZED_BODIES[road]).encode()
        handler.send_response(401)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(payload)))
        handler.end_headers()
        handler.wfile.write(payload)
        return
    body = json.loads(raw_body or b"{}")
    mission = mission_step(body) if road == "claude" else None
    payload = (claude_mission_stream(mission) if mission else STREAMS[road](road_step(road, body))).encode()
    handler.send_response(200)
    handler.send_header("Content-Type", "text/event-stream")
    handler.send_header("Content-Length", str(len(payload)))
    handler.end_headers()
    handler.wfile.write(payload)


# The planning review's reviewer: one non-streamed Messages request with its own system prompt.
PLAN_REVIEW = "## Verdict\n[APPROVED]\n\n## Strengths\n- Small and clear"


def is_plan_review(raw_body):
    body = json.loads(raw_body or b"{}")
    return not body.get("stream") and str(body.get("system", "")).startswith("You are a meticulous code architecture")


def answer_plan_review(handler):
    payload = json.dumps({"id": "msg_review", "type": "message", "role": "assistant", "model": "claude-e2e",
                          "content": [{"type": "text", "text": PLAN_REVIEW}], "stop_reason": "end_turn",
                          "usage": {"input_tokens": 60, "output_tokens": 30}}).encode()
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(payload)))
    handler.end_headers()
    handler.wfile.write(payload)


class FakeRoads(LoopbackFake):
    """The Anthropic and Gemini interfaces on one loopback server (the OpenAI one rides on the chat
    fake's address, which hands /v1/responses to answer_road), Anthropic's message batches among
    them. Anything else, such as Gemini's context cache, gets 404."""

    def __enter__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                path = self.path.split("?")[0]
                if answer_batch_post(self, path, raw):
                    pass
                elif path == "/v1/messages" and is_plan_review(raw):
                    answer_plan_review(self)
                elif path == "/v1/messages":
                    answer_road(self, "claude", raw)
                elif path.startswith("/v1beta/models/") and path.endswith(":streamGenerateContent"):
                    answer_road(self, "gemini", raw)
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

            def do_GET(self):
                if not answer_batch_get(self, self.path.split("?")[0]):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

            def log_message(self, *args):
                pass

        self.serve(Handler)
        return self
