#!/usr/bin/env python3
"""scripts/check-page-events over small page trees with a generated command file of their own."""

import subprocess
import tempfile
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
CHECK = CHECKOUT / "scripts" / "check-page-events"

GENERATED = """\
export type JsonValue = unknown;
export type Kind = { type: 'started'; id: string } | { type: 'ended'; cost: number };
export interface Commands {
  start: { args: Record<string, never>; answer: null };
}
export interface Events {
  'run-event': Kind;
  'graph-progress': { done: number };
}
"""

# Declared events taken as declared; undeclared events read as the page knows them; casts that
# are no cast of a declared payload.
CLEAN_TREE = {
    "ui/src/bridge.ts": "export function listen(event: string, handler: (payload: never) => void) { return () => {}; }\n",
    "ui/src/views/a/page.ts": (
        "import { listen } from '../../bridge';\n"
        "const PROGRESS = 'graph-progress';\n"
        "export const a = () => listen('run-event', (event) => event.type);\n"
        "export const b = () => listen(PROGRESS, (p) => p.done);\n"
        "export const c = () => listen<{ speaking: boolean }>('voice-speech', (p) => p.speaking);\n"
        "export const d = () => listen('voice-error', (p: { message: string }) => p.message);\n"
        "export const e = () => listen('run-event', (event) => JSON.parse('1') as number + (event ? 1 : 0));\n"
        "export const f = () => listen('run-event', () => 1);\n"
    ),
    "ui/src/views/b/other.ts": (
        "import { listen } from './elsewhere';\n"
        "export const mine = () => listen<string>('run-event', (p) => p);\n"
    ),
    "ui/src/generated/commands.ts": GENERATED,
}


class CheckPageEvents(unittest.TestCase):
    def run_check(self, planted):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for path, text in {**CLEAN_TREE, **planted}.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            return subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)

    def test_a_page_that_takes_the_declared_payloads_passes(self):
        result = self.run_check({})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_a_type_of_the_pages_on_a_declared_payload_fails_naming_the_line_the_event_and_both_types(self):
        head = "import { listen } from '../../bridge';\n"
        cases = [
            ("x.ts", head + "listen<Mine>('run-event', (e) => e);\n",
             "x.ts:2: the payload of `run-event` is given the type `Mine`; its declared payload is `Kind`"),
            ("x.ts", head + "const NAME = 'graph-progress';\nlisten<{ done: number }>(NAME, (e) => e);\n",
             "x.ts:3: the payload of `graph-progress` is given the type `{ done: number }`; "
             "its declared payload is `{ done: number }`"),
            ("x.ts", head + "listen('run-event', (e: { type: string }) => e.type);\n",
             "x.ts:2: the payload of `run-event` is typed `{ type: string }`; its declared payload is `Kind`"),
            ("x.ts", head + "listen('run-event', (e) => {\n  const k = (e as Other).x;\n  return k;\n});\n",
             "x.ts:3: the payload of `run-event` is cast to `Other`; its declared payload is `Kind`"),
            ("x.tsx", "import { listen as follow } from '../../bridge';\nfollow('run-event', function (e) { return e! as Other; });\n",
             "x.tsx:2: the payload of `run-event` is cast to `Other`; its declared payload is `Kind`"),
            ("x.ts", head + "listen('run-event', (e) => <Other>e);\n",
             "x.ts:2: the payload of `run-event` is cast to `Other`; its declared payload is `Kind`"),
            ("x.ts", "import * as bridge from '../../bridge';\nbridge.listen<Mine>('run-event', (e) => e);\n",
             "x.ts:2: the payload of `run-event` is given the type `Mine`; its declared payload is `Kind`"),
            ("x.ts", "import { listen } from '../../bridge';\nimport { EVENT } from './names';\n"
                     "listen<Mine>(EVENT, (e) => e);\n",
             "x.ts:3: the payload of `run-event` is given the type `Mine`; its declared payload is `Kind`"),
            # Cast itself, listen would let every payload take the page's types.
            ("x.ts", head + "const untyped = listen as unknown as (e: string, h: (p: Mine) => void) => void;\n",
             "x.ts:2: the bridge's listen is cast to `(e: string, h: (p: Mine) => void) => void`"),
        ]
        for name, text, expected in cases:
            with self.subTest(expected=expected):
                result = self.run_check({"ui/src/views/c/" + name: text,
                                         "ui/src/views/c/names.ts": "export const EVENT = 'run-event';\n"})
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(lines[:-1], ["ui/src/views/c/" + expected])
                self.assertIn("1 type(s) of the page's on a declared event's payload", lines[-1])

    def test_a_tree_without_the_generated_events_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "ui" / "src" / "generated").mkdir(parents=True)
            (root / "ui" / "src" / "generated" / "commands.ts").write_text("export interface Commands {}\n")
            result = subprocess.run([str(CHECK), folder], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("check-page-events: ", result.stderr)


if __name__ == "__main__":
    unittest.main()
