#!/usr/bin/env python3
"""The tests' guard of the user's HOME (scripts/read-only-home) and its fallback (scripts/check-home).

A command under the guard cannot write into HOME, nor into the account's own folder, and fails
naming the path; the checkout, the temporary folder and the compiler cache stay writable; what
another program writes into HOME meanwhile reaches it and fails nothing. Where the guard cannot
start, only the app's own folders are compared.
"""

import os
import pwd
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GUARD = ROOT / "scripts" / "read-only-home"
CHECK_HOME = ROOT / "scripts" / "check-home"


def guard_starts():
    return subprocess.run([str(GUARD), "--check"], capture_output=True, check=False).returncode == 0


class ReadOnlyHome(unittest.TestCase):
    def setUp(self):
        if not guard_starts():
            self.skipTest("bubblewrap cannot start here")
        self.folder = tempfile.TemporaryDirectory()
        self.home = Path(self.folder.name) / "home"
        self.home.mkdir()
        self.env = dict(os.environ, HOME=str(self.home))

    def tearDown(self):
        self.folder.cleanup()

    def guarded(self, script, env=None):
        return subprocess.run([str(GUARD), "sh", "-c", script], env=env or self.env, capture_output=True,
                              text=True, check=False, timeout=120)

    def test_a_write_into_home_fails_naming_the_path(self):
        for script in ('echo x > "$HOME/probe"', 'mkdir -p "$HOME/.local/share/x"', 'touch "$HOME"'):
            with self.subTest(script=script):
                run = self.guarded(script)
                self.assertNotEqual(run.returncode, 0, run.stderr)
                self.assertIn("Read-only file system", run.stderr)
                self.assertIn(str(self.home), run.stderr)
        self.assertEqual(list(self.home.iterdir()), [])

    def test_the_accounts_own_folder_is_read_only_too(self):
        account = pwd.getpwuid(os.getuid()).pw_dir
        probe = os.path.join(account, f".krn-read-only-probe-{os.getpid()}")
        script = f'python3 -c "import os; os.open({probe!r}, os.O_WRONLY | os.O_CREAT | os.O_EXCL)"'
        run = self.guarded(script)
        if os.path.exists(probe):  # the guard failed: leave the user's folder as it was
            os.unlink(probe)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Read-only file system", run.stderr)
        self.assertIn(probe, run.stderr)

    def test_the_temporary_folder_inside_home_stays_writable(self):
        tmp = self.home / "tmp"
        tmp.mkdir()
        run = self.guarded('echo ok > "$TMPDIR/made" && cat "$TMPDIR/made"', dict(self.env, TMPDIR=str(tmp)))
        self.assertEqual((run.returncode, run.stdout), (0, "ok\n"), run.stderr)

    def test_another_programs_writes_into_home_fail_nothing(self):
        # The guarded command waits for the outside writer, then reads what it wrote: the write went
        # through, is seen inside, and the run still ends well.
        fifo = Path(self.folder.name) / "written"
        os.mkfifo(fifo)
        command = [str(GUARD), "sh", "-c", f'read line < "{fifo}" && cat "$HOME/.editor-state"']
        with subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True) as run:
            for round_ in range(3):
                (self.home / ".editor-state").write_text(f"state {round_}\n")
                (self.home / ".bash_history").write_text("ls\n" * (round_ + 1))
            with open(fifo, "w") as written:
                written.write("done\n")
            out, err = run.communicate(timeout=120)
        self.assertEqual((run.returncode, out), (0, "state 2\n"), err)


class AppFoldersOnly(unittest.TestCase):
    """check-home, the fallback: only the app's own folders count."""

    def test_only_the_apps_folders_count(self):
        with tempfile.TemporaryDirectory() as folder:
            home = Path(folder)
            (home / ".kestrune").mkdir()
            env = dict(os.environ, HOME=str(home))
            saved = home.parent / f"{home.name}.saved.json"
            try:
                def check(verb):
                    return subprocess.run([str(CHECK_HOME), verb, str(saved)], env=env, capture_output=True,
                                          text=True, check=False)

                self.assertEqual(check("save").returncode, 0)
                (home / ".bash_history").write_text("ls\n")
                (home / ".config" / "editor").mkdir(parents=True)
                # What the user's own browser and gcloud write while the tests run.
                (home / ".config" / "chromium" / "Default").mkdir(parents=True)
                (home / ".config" / "gcloud").mkdir()
                (home / ".config" / "gcloud" / "active_config").write_text("default\n")
                self.assertEqual(check("compare").returncode, 0)
                (home / ".kestrune" / "extensions").mkdir()
                (home / ".local" / "share" / "com.trellion.kestrune").mkdir(parents=True)
                compared = check("compare")
                self.assertEqual(compared.returncode, 1)
                self.assertIn("added: ~/.kestrune/extensions", compared.stderr)
                self.assertIn("added: ~/.local/share/com.trellion.kestrune", compared.stderr)
                self.assertNotIn("editor", compared.stderr)
                self.assertNotIn("chromium", compared.stderr)
                self.assertNotIn("gcloud", compared.stderr)
            finally:
                saved.unlink(missing_ok=True)


if __name__ == "__main__":
    unittest.main()
