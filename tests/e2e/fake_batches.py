"""Anthropic's Message Batches interface as the end-to-end test's fake speaks it: one batch is
created, reported ended with two requests, and its results come as JSON lines."""

import json

BATCH_ID = "msgbatch_e2e"
created = []  # the bodies of the create calls


def _send(handler, status, payload, content_type="application/json"):
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(payload)))
    handler.end_headers()
    handler.wfile.write(payload)


def _batch():
    return {"id": BATCH_ID, "type": "message_batch", "processing_status": "ended",
            "request_counts": {"processing": 0, "succeeded": 2, "errored": 0, "canceled": 0, "expired": 0},
            "created_at": "2026-12-19T10:00:00Z", "expires_at": "2026-12-20T10:00:00Z"}


def answer_batch_post(handler, path, raw):
    """Answers a POST under /v1/messages/batches; False when the path is not one of them."""
    if path != "/v1/messages/batches":
        return False
    created.append(json.loads(raw or b"{}"))
    _send(handler, 200, json.dumps(_batch() | {"processing_status": "in_progress"}).encode())
    return True


def answer_batch_get(handler, path):
    """Answers a GET under /v1/messages/batches; False when the path is not one of them."""
    if path == "/v1/messages/batches":
        _send(handler, 200, json.dumps({"data": [_batch()], "has_more": False}).encode())
    elif path == f"/v1/messages/batches/{BATCH_ID}":
        _send(handler, 200, json.dumps(_batch()).encode())
    elif path == f"/v1/messages/batches/{BATCH_ID}/results":
        lines = []
        for request in (created[-1]["requests"] if created else []):
            prompt = request["params"]["messages"][0]["content"]
            lines.append(json.dumps({"custom_id": request["custom_id"], "result": {"type": "succeeded", "message": {
                "model": "claude-e2e", "usage": {"input_tokens": 5, "output_tokens": 2},
                "content": [{"type": "text", "text": f"Answer to {prompt}"}]}}}))
        _send(handler, 200, ("\r\n".join(lines) + "\r\n").encode(), "application/binary")
    else:
        return False
    return True
