"""A temporary HOME for the application that is removed only once nothing uses it any more.

Programs the application started (a tool's version probe, gcloud writing its configuration)
can outlive the window by a moment and write into HOME after it was removed, leaving a folder
behind. On leaving, this waits for every process whose HOME or working folder is inside the
folder to end (up to a limit, then ends them), and then removes the folder.
"""
import os
import shutil
import signal
import tempfile
import time


def processes_using(folder):
    """The processes (other than this one) whose HOME or working folder lies in `folder`."""
    inside = os.path.realpath(folder)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as file:
                environment = file.read().split(b"\0")
            cwd = os.path.realpath(os.readlink(f"/proc/{entry}/cwd"))
        except OSError:  # gone, or not ours to read
            continue
        home = next((value[5:].decode(errors="replace") for value in environment if value.startswith(b"HOME=")), "")
        if any(path == inside or path.startswith(inside + os.sep) for path in (os.path.realpath(home) if home else "",
                                                                               cwd)):
            found.append(int(entry))
    return found


class TemporaryHome:
    def __init__(self, prefix, patience=30.0):
        self.prefix = prefix
        self.patience = patience

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix=self.prefix)
        return self.path

    def __exit__(self, *exc):
        deadline = time.monotonic() + self.patience
        # A writer may start between the check and the removal: then wait for it and remove again.
        for _ in range(3):
            while processes_using(self.path) and time.monotonic() < deadline:
                time.sleep(0.1)
            for pid in processes_using(self.path):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            shutil.rmtree(self.path, ignore_errors=True)
            if not os.path.exists(self.path):
                break
        return False
