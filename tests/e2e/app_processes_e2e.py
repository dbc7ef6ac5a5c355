#!/usr/bin/env python3
"""No process of the app hands the user's keys to another program of the same user.

The application is started under Xvfb with credentials planted in its environment, as a user
would start it from a shell holding them, and with a plain variable beside them. Once its page
has answered its first call (the web process has loaded the page, the engine host and the
network process run), this script, a program of the same user, reads /proc/<pid>/environ and
/proc/<pid>/mem of every process of the app and tries PTRACE_ATTACH on each:

- no planted value is read from any of them;
- the app itself, its web processes and its engine host refuse every read and every attach;
- the network process, readable, holds the plain variable and no credential (which shows the
  reads are real).

Attaching to a dumpable process of the same user (a child of this script) must succeed, so a
ptrace restriction of the system (Yama) cannot make the refusals pass by themselves; this script
is an ancestor of every process it attaches to, which Yama's scope 1 allows. Root reads any
process, so as root the script runs itself again as an unprivileged user.

Usage: app_processes_e2e.py --binary PATH
Exit status: 0 passed, 1 failed, 77 skipped (Xvfb not installed).
"""

import ctypes
import errno
import os
import shutil
import subprocess
import sys
import time

from script_end import exit_status, program_options
from temporary_home import TemporaryHome
from webdriver_session import Unavailable, VirtualDisplay, application_environment, end_group
from window_e2e import ADDRESS_VARIABLES, GUIDE_PATH, KEY_VARIABLES, Checks, RecordingFake

# The user the script runs as when started as root.
UNPRIVILEGED = 65534

PLANTED = {
    "GITHUB_TOKEN": "planted-5e1-github",
    "GH_TOKEN": "planted-5e1-gh",
    "AWS_SECRET_ACCESS_KEY": "planted-5e1-aws-secret",
    "AWS_SESSION_TOKEN": "planted-5e1-aws-session",
    "PGPASSWORD": "planted-5e1-pg",
    "HF_TOKEN": "planted-5e1-hf",
    "NPM_TOKEN": "planted-5e1-npm",
    "DATABASE_URL": "postgres://app:planted-5e1-db@db.internal:5432/app",
    "SECRET": "planted-5e1-bare-secret",
    "SECRET_KEY_BASE": "planted-5e1-rails",
    "DB_PASS": "planted-5e1-db-pass",
    "BW_SESSION": "planted-5e1-bitwarden",
    "OP_SESSION_my": "planted-5e1-1password",
    "npm_config__authToken": "planted-5e1-npm-auth",
    "DOCKER_AUTH_CONFIG": "planted-5e1-docker",
    "CI_JOB_JWT": "planted-5e1-jwt",
    # Proxies with a password, which WebKit and libcurl are given from memory.
    "https_proxy": "http://proxy-user:planted-5e1-https-proxy@127.0.0.1:9",
    "HTTPS_PROXY": "http://proxy-user:planted-5e1-https-proxy@127.0.0.1:9",
    "all_proxy": "socks5h://proxy-user:planted-5e1-socks@127.0.0.1:9",
    "ftp_proxy": "proxy-user:planted-5e1-ftp-proxy@127.0.0.1:9",
}
PLANTED_MARK = b"planted-5e1"
PLAIN = ("KESTRUNE_E2E_PLAIN_MARK", "plain-visible-5e1")

PTRACE_ATTACH = 16
PTRACE_DETACH = 17
WALL = 0x40000000

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def attach(pid):
    """0 when PTRACE_ATTACH succeeded (the process is let go at once), else the error number."""
    if libc.ptrace(PTRACE_ATTACH, pid, None, None) != 0:
        return ctypes.get_errno()
    try:
        os.waitpid(pid, WALL)
    except ChildProcessError:
        pass
    libc.ptrace(PTRACE_DETACH, pid, None, None)
    return 0


def read_proc(pid, name):
    """The file's bytes, or the error number of the refusal."""
    try:
        with open(f"/proc/{pid}/{name}", "rb") as file:
            return file.read(1 << 20) if name == "environ" else file.read(0)
    except OSError as error:
        return error.errno


def stat_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, int(fields[1]), fields[0]


def app_processes(root):
    """The app's process and every living process below it: pid to (name, command line)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = stat_of(int(entry))
            if stat and stat[2] != "Z":
                parents[int(entry)] = stat
    found = {}
    wanted = [root]
    while wanted:
        pid = wanted.pop()
        if pid not in parents:
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        found[pid] = (parents[pid][0], command)
        wanted.extend(child for child, (_, parent, _) in parents.items() if parent == pid)
    return found


def kind_of(name, command):
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    if "host.mjs" in command:
        return "engine host"
    return name


def wait_for_the_app(app, log_path, timeout=180.0):
    """Waits until the page has answered its first call and the web process, the network process
    and the engine host run; answers the app's processes, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and app.poll() is None:
        with open(log_path, "rb") as log:
            answered = b"first page call answered" in log.read()
        if answered:
            processes = app_processes(app.pid)
            kinds = {kind_of(*value) for value in processes.values()}
            if {"web", "network", "engine host"} <= kinds:
                return processes
        time.sleep(0.2)
    return None


def check_processes(processes, app_pid, checks):
    readable_kinds = set()
    for pid, (name, command) in sorted(processes.items()):
        kind = "the app" if pid == app_pid else kind_of(name, command)
        environ = read_proc(pid, "environ")
        mem = read_proc(pid, "mem")
        attached = attach(pid)
        if environ == errno.ENOENT or attached == errno.ESRCH:
            continue  # ended meanwhile (a version probe)
        what = f"{kind} ({pid})"
        if isinstance(environ, bytes):
            checks.that(f"{what}: its environment holds no planted credential", PLANTED_MARK not in environ,
                        [entry for entry in environ.split(b"\0") if PLANTED_MARK in entry])
        if kind in ("the app", "web", "engine host"):
            checks.that(f"{what}: its environment cannot be read", environ in (errno.EACCES, errno.EPERM),
                        f"read {len(environ)} bytes" if isinstance(environ, bytes) else os.strerror(environ))
            checks.that(f"{what}: its memory cannot be opened", mem in (errno.EACCES, errno.EPERM),
                        "opened" if isinstance(mem, bytes) else os.strerror(mem))
            checks.that(f"{what}: attaching to it is refused", attached == errno.EPERM,
                        "attached" if attached == 0 else os.strerror(attached))
        elif kind == "network":
            plain = ("=".join(PLAIN)).encode()
            readable = isinstance(environ, bytes) and plain in environ.split(b"\0")
            checks.that(f"{what}: its environment was read, plain variable and all", readable,
                        os.strerror(environ) if not isinstance(environ, bytes) else "no plain variable")
            readable_kinds.add(kind)
    checks.that("the network process was read", readable_kinds == {"network"}, sorted(readable_kinds))


def run(binary):
    checks = Checks()
    # A dumpable program of this user, below this script as the app's processes are.
    control = subprocess.Popen(["sleep", "600"])
    try:
        attached = attach(control.pid)
        checks.that("attaching to a dumpable process of the same user succeeds", attached == 0,
                    os.strerror(attached) + " (kernel.yama.ptrace_scope above 1 allows no attach at all)")
    finally:
        control.kill()
        control.wait()
    with TemporaryHome("kestrune-e2e-keys-") as home, VirtualDisplay() as display, RecordingFake() as anywhere:
        env = application_environment(home, display.name)
        for name in KEY_VARIABLES:
            env.pop(name, None)
        env.update({name: anywhere.url for name in ADDRESS_VARIABLES})
        env["KESTRUNE_GUIDE_BASE_URL"] = anywhere.url + GUIDE_PATH.rstrip("/")
        env.update(HOME=home, KESTRUNE_ALLOW_LOCAL_ADDRESSES="1",
                   BRIVEL_RELAY_URL=anywhere.url.replace("http://", "ws://"))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env.update(PLANTED)
        # The app's calls to the loopback fakes go without the planted proxies.
        env["no_proxy"] = "127.0.0.1,localhost"
        env.pop("NO_PROXY", None)
        env[PLAIN[0]] = PLAIN[1]
        log_path = os.path.join(home, "app.log")
        with open(log_path, "wb") as log:
            app = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            processes = wait_for_the_app(app, log_path)
            checks.that("the app started its page, its network process and its engine host", processes is not None,
                        f"status {app.poll()}, processes "
                        f"{sorted({kind_of(*v) for v in app_processes(app.pid).values()})}")
            if processes:
                check_processes(processes, app.pid, checks)
        finally:
            end_group(app)
        if checks.failures:
            with open(log_path, "rb") as log:
                print("--- application output ---\n" + log.read().decode(errors="replace")[-6000:])
    return checks.failures


def drop_privileges(script, paths):
    """As root, runs `script` again with this process's arguments as an unprivileged user, who
    can reach it and each of `paths`, and answers its exit status."""
    setpriv = shutil.which("setpriv")
    if not setpriv:
        raise Unavailable("setpriv is not installed (util-linux)")
    # A checkout made in a private folder (mktemp -d) is closed to the other user: its folders on
    # the way to the script and to the app are opened for passing through, nothing more.
    for start in (os.path.abspath(script), *(os.path.abspath(path) for path in paths)):
        folder = os.path.dirname(start)
        while folder != "/":
            mode = os.stat(folder).st_mode
            if not mode & 0o001:
                os.chmod(folder, mode | 0o001)
            folder = os.path.dirname(folder)
    command = [setpriv, f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}", "--clear-groups",
               sys.executable, os.path.abspath(script), *sys.argv[1:]]
    # Root's own session folders are not the other user's.
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "HOME")}
    return subprocess.run(command, env=env).returncode


def main():
    options = program_options()
    return exit_status(lambda: run(os.path.abspath(options.binary)),
                       as_root=lambda: drop_privileges(__file__, [options.binary]))


if __name__ == "__main__":
    sys.exit(main())
