#!/usr/bin/env python3
"""A copy of the program keeps its protections with its two libraries beside it, and its page says
so when one is missing.

The copy stands for a program whose build folder is gone: the places of the two libraries the
build compiled into it (the web processes' guard and the engine host's) are changed to places that
do not exist, byte for byte the same length. The copy is started three times under WebDriver, in a
folder of its own:

- alone: its page shows one notice, in words, naming both libraries and where they were looked
  for, and saying what other programs of the user can then read;
- with an empty file in the web guard's place and the web guard in the host guard's (another
  library): the same notice, naming each file that is not its library;
- with web-process-extensions/kestrune_web_process_guard.so and kestrune_host_unreadable.so beside
  it: its page shows no notice, and its web process and its engine host refuse every read and
  attach of a program of the same user, as the built program's do (app_processes_e2e.py).

As root the script runs itself again as an unprivileged user, as app_processes_e2e.py does.

Usage: app_copy_e2e.py --binary PATH --web-guard PATH --host-guard PATH
Exit status: 0 passed, 1 failed, 77 skipped (Xvfb or WebKitWebDriver not installed, or bubblewrap
cannot start).
"""

import os
import shutil
import sys
import tempfile
import time

from app_processes_e2e import PLAIN, app_processes, check_processes, drop_privileges, kind_of
from bubblewrap_check import bubblewrap_starts
from script_end import exit_status, program_options
from temporary_home import TemporaryHome
from webdriver_session import (Driver, Session, Unavailable, VirtualDisplay, application_environment,
                               application_pids)
from window_e2e import ADDRESS_VARIABLES, GUIDE_PATH, KEY_VARIABLES, Checks, RecordingFake

NOTICES = "return [...document.querySelectorAll('[data-start-notice]')].map((notice) => notice.textContent)"


def nowhere(path):
    """A path of the same length that names nothing: its first folder's name changed."""
    parts = path.split("/")
    first = next(i for i, part in enumerate(parts) if part)
    for letter in "QXZ":
        changed = "/".join(parts[:first] + [letter + parts[first][1:]] + parts[first + 1:])
        if not os.path.exists(changed):
            return changed
    raise RuntimeError(f"no place of {path}'s length is free")


def copy_program(binary, compiled, folder):
    """The program copied into `folder`, each of the `compiled` places in it made to name nothing."""
    with open(binary, "rb") as file:
        data = file.read()
    for place in compiled:
        old = place.encode() + b"\0"
        if data.count(old) != 1:
            raise RuntimeError(f"{place} is written {data.count(old)} times in {binary}, not once")
        data = data.replace(old, nowhere(place).encode() + b"\0")
    copy = os.path.join(folder, "kestrune")
    with open(copy, "wb") as file:
        file.write(data)
    os.chmod(copy, 0o755)
    return copy


def start_environment(home, display, anywhere):
    env = application_environment(home, display)
    for name in KEY_VARIABLES:
        env.pop(name, None)
    env.update({name: anywhere.url for name in ADDRESS_VARIABLES})
    env["KESTRUNE_GUIDE_BASE_URL"] = anywhere.url + GUIDE_PATH.rstrip("/")
    env.update(HOME=home, KESTRUNE_ALLOW_LOCAL_ADDRESSES="1", BRIVEL_RELAY_URL=anywhere.url.replace("http://", "ws://"))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env[PLAIN[0]] = PLAIN[1]
    return env


def wait_for_processes(driver, timeout=120.0):
    """The app's process and the processes below it once its web, network and engine host
    processes run, with the app's pid; None when they did not within the time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pids = application_pids(driver)
        if len(pids) == 1:
            processes = app_processes(pids[0])
            if {"web", "network", "engine host"} <= {kind_of(*value) for value in processes.values()}:
                return pids[0], processes
        time.sleep(0.2)
    return None


def run_copy(copy, checks, guarded, broken=False):
    what = "with its libraries beside it" if guarded else "with other files in their places" if broken else "alone"
    with TemporaryHome("kestrune-e2e-copy-") as home, VirtualDisplay() as display, RecordingFake() as anywhere:
        env = start_environment(home, display.name, anywhere)
        with Driver(env) as driver:
            try:
                with Session(driver, copy, ["--automation"]) as session:
                    loaded = session.wait_for("return document.querySelector('.content > .view') !== null", timeout=60)
                    checks.that(f"the copy {what} shows its page", bool(loaded))
                    notices = session.execute(NOTICES)
                    if guarded:
                        checks.equal(f"the copy {what} shows no notice", notices, [])
                        found = wait_for_processes(driver)
                        checks.that(f"the copy {what} runs its page, its network process and its engine host",
                                    found is not None)
                        if found:
                            check_processes(found[1], found[0], checks)
                    else:
                        checks.equal(f"the copy {what} shows one notice", len(notices), 1)
                        text = notices[0] if notices else ""
                        folder = os.path.dirname(copy)
                        for words in ("Kestrune is running without a protection it should have.",
                                      "kestrune_web_process_guard.so was found neither at " +
                                      os.path.join(folder, "web-process-extensions", "kestrune_web_process_guard.so"),
                                      "the window's page, and with it the keys you type into it",
                                      "kestrune_host_unreadable.so was found neither at " +
                                      os.path.join(folder, "kestrune_host_unreadable.so"),
                                      "the database host, and with it what the app keeps in its database",
                                      "start Kestrune again"):
                            checks.that(f"the notice says {words!r}", words in text, text)
                        for place in (os.path.join(folder, "web-process-extensions", "kestrune_web_process_guard.so"),
                                      os.path.join(folder, "kestrune_host_unreadable.so")):
                            words = f"(the file at {place} is not that library)"
                            said = f"the notice says {words!r}" if broken else f"the notice does not say {words!r}"
                            checks.that(said, (words in text) == broken, text)
            finally:
                if checks.failures:
                    print("--- application output ---\n" + driver.output()[-6000:])


def run(binary, web_guard, host_guard):
    # The notices are counted, and where bubblewrap cannot start the page may show one more: that
    # nothing may hold the jobs an agent's command leaves behind.
    if not bubblewrap_starts():
        raise Unavailable("bubblewrap cannot start here, and the page may say so in a notice of its own")
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="kestrune-e2e-copied-program-") as folder:
        copy = copy_program(binary, [os.path.dirname(web_guard), host_guard], folder)
        run_copy(copy, checks, guarded=False)
        extensions = os.path.join(folder, "web-process-extensions")
        os.makedirs(extensions)
        open(os.path.join(extensions, "kestrune_web_process_guard.so"), "wb").close()
        shutil.copy(web_guard, os.path.join(folder, "kestrune_host_unreadable.so"))
        run_copy(copy, checks, guarded=False, broken=True)
        shutil.copy(web_guard, extensions)
        shutil.copy(host_guard, folder)
        run_copy(copy, checks, guarded=True)
    return checks.failures


def main():
    options = program_options("--web-guard", "--host-guard")
    return exit_status(lambda: run(os.path.abspath(options.binary), os.path.abspath(options.web_guard),
                                   os.path.abspath(options.host_guard)),
                       as_root=lambda: drop_privileges(__file__, [options.binary, options.web_guard,
                                                                  options.host_guard]))


if __name__ == "__main__":
    sys.exit(main())
