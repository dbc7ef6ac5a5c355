// The reference: the same stream file in 64 KiB pieces through eventsource-parser, each event's
// JSON parsed, the last image kept and decoded.
import { readFileSync } from "node:fs";
import { createParser } from "eventsource-parser";

const bytes = readFileSync(process.argv[2]);
const decoder = new TextDecoder();
let latest = null;
let finished = null;
const parser = createParser({
  onEvent(event) {
    if (event.data === "[DONE]") return;
    let value;
    try {
      value = JSON.parse(event.data);
    } catch {
      return;
    }
    if (typeof value.b64_json !== "string") return;
    latest = value.b64_json;
    if (["image_generation.complete", "response.done", "done"].includes(value.type)) finished = value.b64_json;
  },
});
for (let at = 0; at < bytes.length; at += 65536) parser.feed(decoder.decode(bytes.subarray(at, at + 65536), { stream: true }));
const image = finished ?? latest;
if (!image) process.exit(1);
console.log(Buffer.from(image, "base64").length);
