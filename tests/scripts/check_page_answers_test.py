#!/usr/bin/env python3
"""scripts/check-page-answers over small page trees with a generated command file of their own."""

import subprocess
import tempfile
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
CHECK = CHECKOUT / "scripts" / "check-page-answers"

GENERATED = """\
export type JsonValue = unknown;
export type NoArgs = Record<string, never>;
export interface Summary { id: string }
export type Mode = 'a' | 'b';
export interface Commands {
  get_mode: { args: NoArgs; answer: Mode };
  list_summaries: { args: { folder: string }; answer: Summary[] };
  start: { args: NoArgs; answer: string };
  raw_row: { args: NoArgs; answer: JsonValue };
  raw_rows: { args: NoArgs; answer: JsonValue[] };
  raw_map: { args: NoArgs; answer: Record<string, JsonValue> | null };
  'odd-name': { args: NoArgs; answer: (JsonValue | null)[] };
  stop: { args: NoArgs; answer: null };
}
"""

# Typed answers taken as declared; answers of no declared shape read as the page knows them; casts
# that are no cast of an answer.
CLEAN_TREE = {
    "ui/src/bridge.ts": "export function invoke(cmd: string, args?: object): Promise<unknown> { return null!; }\n",
    "ui/src/views/a/commands.ts": (
        "import { invoke } from '../../bridge';\n"
        "export const mode = () => invoke('get_mode');\n"
        "export const row = () => invoke('raw_row') as Promise<{ id: string }>;\n"
        "export const rows = async () => (await invoke('raw_rows')) as { id: string }[];\n"
        "export const map = () => invoke('raw_map') as Promise<Record<string, number> | null>;\n"
        "export const odd = () => invoke('odd-name') as Promise<string[]>;\n"
        "export const parsed = (text: string) => JSON.parse(text) as { id: string };\n"
        "export const arg = () => invoke('start', {} as never);\n"
    ),
    "ui/src/views/b/other.ts": (
        "import { invoke } from './elsewhere';\n"
        "export const mine = () => invoke('get_mode') as Promise<string>;\n"
    ),
    "ui/src/views/a/commands.test.ts": "const answers = new Map();\nanswers.set('get_mode', () => 'x' as never);\n",
    "ui/src/generated/commands.ts": GENERATED,
}


class CheckPageAnswers(unittest.TestCase):
    def run_check(self, planted):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for path, text in {**CLEAN_TREE, **planted}.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            return subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)

    def test_a_page_that_takes_the_declared_answers_passes(self):
        result = self.run_check({})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_a_cast_of_a_declared_answer_fails_naming_the_line_the_command_and_both_types(self):
        head = "import { invoke } from '../../bridge';\n"
        cases = [
            ("x.ts", head + "export const m = () => invoke('get_mode') as Promise<string>;\n",
             "x.ts:2: the answer of `get_mode` is cast to `Promise<string>`; its declared answer is `Mode`"),
            ("x.ts", head + "const s = async () => (await invoke('list_summaries', { folder: 'f' })) as Row[];\n",
             "x.ts:2: the answer of `list_summaries` is cast to `Row[]`; its declared answer is `Summary[]`"),
            # The same type again is still a type of the page's own.
            ("x.ts", head + "export const s = () =>\n  invoke(\n    'start',\n  ) as Promise<string>;\n",
             "x.ts:3: the answer of `start` is cast to `Promise<string>`; its declared answer is `string`"),
            ("x.ts", head + "export const r = async () => (await invoke('get_mode'))! as unknown as Other;\n",
             "x.ts:2: the answer of `get_mode` is cast to `Other`; its declared answer is `Mode`"),
            ("x.ts", head + "export const r = () => <Promise<string>>invoke('stop');\n",
             "x.ts:2: the answer of `stop` is cast to `Promise<string>`; its declared answer is `null`"),
            ("x.tsx", "import { invoke as call } from '../../bridge';\n"
                      "const m = () => call('get_mode') as Promise<Mode>;\n",
             "x.tsx:2: the answer of `get_mode` is cast to `Promise<Mode>`; its declared answer is `Mode`"),
            ("x.ts", "import * as bridge from '../../bridge';\n"
                     "const m = () => bridge.invoke('start') as Promise<string>;\n",
             "x.ts:2: the answer of `start` is cast to `Promise<string>`; its declared answer is `string`"),
            ("x.ts", head + "const any = (name: never) => invoke(name) as Promise<string>;\n",
             "x.ts:2: the answer of a command not named by a literal is cast to `Promise<string>`"),
            # Cast itself, invoke would let every answer it gives take the page's types.
            ("x.ts", head + "type Untyped = <T>(cmd: string) => Promise<T>;\n"
                            "const call = invoke as unknown as Untyped;\n",
             "x.ts:3: the bridge's invoke is cast to `Untyped`"),
            ("x.ts", head + "const gone = () => invoke('gone') as Promise<string>;\n",
             "x.ts:2: `gone` is no command of ui/src/generated/commands.ts"),
        ]
        for name, text, expected in cases:
            with self.subTest(expected=expected):
                result = self.run_check({"ui/src/views/c/" + name: text})
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(lines[:-1], ["ui/src/views/c/" + expected])
                self.assertIn("1 cast(s) of a command's answer", lines[-1])

    def test_a_tree_without_the_generated_commands_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "ui" / "src").mkdir(parents=True)
            result = subprocess.run([str(CHECK), folder], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("check-page-answers: ", result.stderr)


if __name__ == "__main__":
    unittest.main()
