#!/usr/bin/env python3
"""scripts/check-layers over small trees laid out like the checkout, with its real layers.txt."""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
CHECK = CHECKOUT / "scripts" / "check-layers"

# Every layer includes one below it, through each way an include is found: the source folder,
# a library's include/ folder, a path relative to the including file, and its own layer.
CLEAN_TREE = {
    "src/base/text.h": "#pragma once\n",
    "src/net/http.h": '#include "base/text.h"\n#include <curl/curl.h>\n',
    "libs/tool-a/include/tool_a/a.h": '#include "net/http.h"\n',
    "libs/tool-a/src/a.cpp": '#include "tool_a/a.h"\n#include "detail.h"\n',
    "libs/tool-a/src/detail.h": '#include "tool_b/b.h"\n',
    "libs/tool-b/include/tool_b/b.h": '#include "base/text.h"\n',
    "src/platform/paths.cpp": '#include "tool_a/a.h"\n#include "../net/http.h"\n',
    "src/shell/call.h": '#include "tool_b/b.h"\n// #include "app/run.h" is only a comment\n',
    "src/commands/chat/chat.cpp": '#include "commands/usage/usage.h"\n#include "shell/call.h"\n',
    "src/commands/usage/usage.h": '#include "commands/chat/chat.h"\n',
    "src/app/run.cpp": '#include "commands/chat/chat.h"\n#include "config/generated/assets.h"\n',
    "src/main.cpp": '#include "app/run.h"\n',
}


class CheckLayers(unittest.TestCase):
    def run_check(self, planted):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "scripts").mkdir()
            shutil.copy(CHECKOUT / "scripts" / "layers.txt", root / "scripts" / "layers.txt")
            for path, text in {**CLEAN_TREE, **planted}.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)

    def test_a_tree_that_keeps_the_order_passes(self):
        result = self.run_check({})
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_include_of_a_layer_above_fails_naming_the_line_and_both_layers(self):
        cases = [
            ("src/net/transport.cpp", '#include "base/text.h"\n#include "tool_a/a.h"\n',
             'src/net/transport.cpp:2: layer net includes "tool_a/a.h" from layer libs'),
            ("src/base/dates.cpp", '#include "../shell/call.h"\n',
             'src/base/dates.cpp:1: layer base includes "../shell/call.h" from layer shell'),
            ("libs/tool-b/src/b.cpp", '  #  include "commands/chat/chat.h"\n',
             'libs/tool-b/src/b.cpp:1: layer libs includes "commands/chat/chat.h" from layer commands'),
            ("src/commands/chat/run.cpp", '#include "app/run.h"\n',
             'src/commands/chat/run.cpp:1: layer commands includes "app/run.h" from layer app'),
            ("src/records/reader.h", '#include "runtime/task_pool.h"\n',
             'src/records/reader.h:1: layer records includes "runtime/task_pool.h" from layer runtime'),
            ("src/elsewhere/x.cpp", "\n", "src/elsewhere/x.cpp: in no layer"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                result = self.run_check({path: text})
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
