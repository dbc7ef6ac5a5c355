"""Whether bubblewrap can start a program here (not where no user namespace can be made), asked
once: the checks that take the app's confined road for granted are skipped where it cannot."""
import functools
import subprocess


@functools.cache
def bubblewrap_starts():
    """bwrap started as the app starts the agents' commands: namespaces of its own, / read-only."""
    words = ["bwrap", "--die-with-parent", "--new-session", "--unshare-all", "--ro-bind", "/", "/",
             "--dev", "/dev", "--proc", "/proc", "--", "true"]
    try:
        return subprocess.run(words, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False
