"""kill -TERM, -INT, -HUP and -9 of the application while each kind of child it starts runs: the
bridge's tunnel (a stand-in cloudflared), a local MCP server, a terminal with a job in the
background, the shared headless browser and the database's engine host, with an SSH terminal open
on a loopback sshd, and an agent's verify_build_or_test still running with jobs of its own, in its
process group and out of it (setsid, a daemon, tmux, Python's and node's own ways); once more with
kill -9 after another program killed the application's guardian, after one held it under ptrace,
and with two terminals after one killed the holder of one tab's terminal. After each, none of
the processes that ran under the application is left, nor the sshd's session, nor a job; after
SIGTERM the application has quit as at its own quit, without a question. Before that, a job an
agent's finished execute_code left in the background has ended with the call.

Usage: app_signals_e2e.py --binary path/to/kestrune
"""
import http.server
import json
import os
import select
import signal
import stat
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_compute import FakeCompute, LoopbackSshd  # noqa: E402
from loopback_fake import LoopbackFake  # noqa: E402
from script_end import exit_status, program_options  # noqa: E402
from temporary_home import TemporaryHome  # noqa: E402
from webdriver_session import Driver, Session, VirtualDisplay, application_pids  # noqa: E402
from window_e2e import (EVERYTHING_SERVER, INVOKE, Checks, enabled, fake_site, free_port,  # noqa: E402
                        invoke, press)

FAKE_CLOUDFLARED = """#!/bin/sh
[ "$1" = --version ] && { echo "cloudflared version 2025.1.0"; exit 0; }
echo "INF |  https://e2e-signals.trycloudflare.com  |" >&2
exec sleep 100000
"""


class FakeModel(LoopbackFake):
    """The Anthropic Messages interface on a loopback server, as a model that asks for one call
    chosen by the run's message, then answers "Done." once the call's result has come."""

    CALLS = {}  # message to (tool, input)

    def __enter__(self):
        calls = self.CALLS

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                messages = json.loads(raw or b"{}").get("messages", [])
                text = raw.decode(errors="replace")
                answered = any(block.get("type") == "tool_result" for message in messages
                               if isinstance(message.get("content"), list) for block in message["content"]
                               if isinstance(block, dict))
                call = next((value for key, value in calls.items() if key in text), None)
                events = [{"type": "message_start", "message": {"id": "m", "usage": {"input_tokens": 10}}}]
                if call and not answered:
                    events += [{"type": "content_block_start", "index": 0,
                                "content_block": {"type": "tool_use", "id": "tu_1", "name": call[0]}},
                               {"type": "content_block_delta", "index": 0,
                                "delta": {"type": "input_json_delta", "partial_json": json.dumps(call[1])}}]
                else:
                    events += [{"type": "content_block_start", "index": 0, "content_block": {"type": "text"}},
                               {"type": "content_block_delta", "index": 0,
                                "delta": {"type": "text_delta", "text": "Done."}}]
                events += [{"type": "content_block_stop", "index": 0},
                           {"type": "message_delta", "usage": {"output_tokens": 5},
                            "delta": {"stop_reason": "tool_use" if call and not answered else "end_turn"}},
                           {"type": "message_stop"}]
                payload = "".join(f"event: {e['type']}\ndata: {json.dumps(e)}\n\n" for e in events).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def log_message(self, *args):
                pass

        self.serve(Handler)
        return self


# Each job's program line holds a tag of this run (sleep reads a fraction too), so it is found in
# /proc whoever its parent is by then.
TAG = f"7004.{os.getpid()}0"
FakeModel.CALLS = {
    "Leave a job": ("execute_code", {"language": "bash", "code": f"sleep {TAG}1 >/dev/null 2>&1 & echo left"}),
    # Beside a job in its group, jobs that left it: a session of their own, a daemon's double fork,
    # a tmux server, Python's start_new_session and node's detached.
    "Hold a job": ("verify_build_or_test", {
        "command": f"sleep {TAG}2 >/dev/null 2>&1 & setsid sleep {TAG}5 >/dev/null 2>&1 & "
                   f"(setsid sh -c 'sleep {TAG}6 >/dev/null 2>&1 &' &); tmux -S \"$PWD/tmux\" new -d 'sleep {TAG}7'; "
                   f"python3 -c \"import subprocess as s; s.Popen(['sleep', '{TAG}8'], start_new_session=True, "
                   f"stdout=s.DEVNULL, stderr=s.DEVNULL)\"; "
                   f"node -e \"require('child_process').spawn('sleep', ['{TAG}9'], "
                   f"{{detached: true, stdio: 'ignore'}}).unref()\"; sleep {TAG}3",
        "timeout_sec": 300}),
}
HELD_MARKS = [f"{TAG}{n}" for n in (2, 3, 5, 6, 7, 8, 9)]


def tagged(mark):
    """The live processes whose command line holds `mark`: pid to command line."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if mark in line:
            found[int(entry)] = line
    return found


def agent_request(message, project):
    return {"request": {"message": message, "sandboxPath": project, "model": "claude-sonnet-4-5"}}


def check_finished_call_leaves_nothing(session, checks, project):
    """An agent's execute_code puts a job in the background and ends: the job ends with the call."""
    ran = invoke(session, "agent_run", agent_request("Leave a job", project))
    checks.that("the agent's run with execute_code ends", ran.get("ok") is True, repr(ran)[:300])
    left = wait_all_ended(list(tagged(f"{TAG}1")))
    checks.that("the job execute_code left in the background ended with the call", not left, repr(left))
    for pid in left:
        os.kill(pid, signal.SIGKILL)


def start_jobs(session, checks, project, terminals):
    """A verify_build_or_test that runs on, with jobs in the background, in its group and out of
    it, and a job in each terminal."""
    session.execute("window.__KESTRUNE__.invoke(arguments[0], arguments[1]); return true", "agent_run",
                    agent_request("Hold a job", project))
    # Each tab's job has a tag of its own after the common one: "...41" the first tab's.
    for number, terminal in enumerate(terminals, 1):
        invoke(session, "send_terminal_input", {"sessionId": terminal, "data": f"sleep {TAG}4{number} &\r"})
    def all_running():
        found = {mark: tagged(mark) for mark in (*HELD_MARKS, f"{TAG}4")}
        return found if all(found.values()) and len(found[f"{TAG}4"]) == len(terminals) else None

    jobs = wait_until(all_running)
    checks.that("verify_build_or_test's command, its jobs and each terminal's job run", bool(jobs), repr(jobs))
    return {pid: line for pids in (jobs or {}).values() for pid, line in pids.items()}


def kill_guardian(app, driver, checks):
    """Another program kills the application's guardian: another takes over every group."""
    guardians = [pid for pid, line in descendants(app).items() if line.startswith("kestrune-guard")]
    checks.that("the application has one guardian", len(guardians) == 1, repr(guardians))
    if len(guardians) != 1:
        return
    os.kill(guardians[0], signal.SIGKILL)
    taken = wait_until(lambda: f"(pid {guardians[0]}) ended; guardian" in driver.output())
    checks.that("a new guardian takes over once the first was killed", taken, driver.output()[-2000:])


def trace_guardian(app, driver, checks):
    """Another program holds the application's guardian under ptrace: it would end nothing, and
    another takes over every group."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
    guardians = [pid for pid, line in descendants(app).items() if line.startswith("kestrune-guard")]
    checks.that("the application has one guardian", len(guardians) == 1, repr(guardians))
    if len(guardians) != 1:
        return
    seize, interrupt = 0x4206, 0x4207
    held = libc.ptrace(seize, guardians[0], None, None) == 0 and libc.ptrace(interrupt, guardians[0], None, None) == 0
    checks.that("the guardian is held under ptrace", held, os.strerror(ctypes.get_errno()))
    taken = wait_until(lambda: f"(pid {guardians[0]}) ended; guardian" in driver.output())
    checks.that("a new guardian takes over once the first was held", taken, driver.output()[-2000:])
    # The held one was killed; its end comes to its tracer, which reaps it.
    while True:
        try:
            _, status = os.waitpid(guardians[0], 0x40000000)  # __WALL
        except ChildProcessError:
            break
        if not os.WIFSTOPPED(status):
            break


def kill_holder(app, checks, session, terminal):
    """Another program kills the holder of the first tab's terminal (the holder names its shell
    last); the application starts another in its place."""
    shell = next((t.get("pid") for t in invoke(session, "list_terminals").get("value") or [] if t.get("id") == terminal),
                 None)

    def holders():
        return [pid for pid, line in descendants(app).items()
                if line.startswith("kestrune-terminal-hold") and line.split(" ")[-1] == str(shell)]

    first = holders()
    checks.that("the first tab's terminal has its holder", len(first) == 1, repr(first))
    if first:
        os.kill(first[0], signal.SIGKILL)
        left = wait_all_ended([first[0]])
        checks.that("the holder was killed", not left, repr(left))
        replaced = wait_until(lambda: [pid for pid in holders() if pid != first[0]])
        checks.that("another holder keeps the first tab's terminal", len(replaced or []) == 1, repr(replaced))


def descendants(root):
    """Every process below `root`, read from /proc: pid to its command line."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found = {}
    pending = [root]
    while pending:
        for child in children.get(pending.pop(), []):
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    found[child] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
            pending.append(child)
    return found


def wait_until(condition, bound=60.0):
    """Polls `condition` until it answers something true; the bound keeps a fault from hanging."""
    limit = time.monotonic() + bound
    while time.monotonic() < limit:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


def open_ssh_terminal(session, checks):
    """An SSH tab on a machine of the fake compute service, which is the loopback sshd."""
    invoke(session, "set_api_key", {"provider": "trellion", "key": FakeCompute.KEY})
    session.execute("location.hash = '#/terminal'")
    session.wait_for(enabled("[data-panel=cloud-machines]", "Provision"), timeout=30)
    press(session, "[data-panel=cloud-machines]", "Provision")
    session.wait_for("return !!document.querySelector('[data-instance=\"e2e-vm-1\"]')", timeout=30)
    press(session, "[data-instance=\"e2e-vm-1\"]", "Open SSH")
    shown = session.wait_for("const rows = document.querySelector('[data-ssh-screen] .xterm-rows');"
                             "return !!rows && rows.textContent.trim().length > 0", timeout=60)
    checks.that("an SSH terminal shows the remote shell's prompt", shown is True,
                repr(session.execute("return document.querySelector('main')?.innerText")))


def start_children(session, checks, site, sshd, tabs=1):
    """Starts one child of each kind through the application's own commands and page."""
    port = free_port()
    started = invoke(session, "start_remote_bridge", {"port": port, "allowNetwork": True})
    checks.that("the bridge starts", started.get("ok") is True, repr(started))
    tunnel = invoke(session, "bridge_start_tunnel")
    checks.that("the tunnel starts and names its public address",
                tunnel.get("value") == "https://e2e-signals.trycloudflare.com", repr(tunnel))
    config = {"name": "everything", "command": "node", "args": [os.path.normpath(EVERYTHING_SERVER), "stdio"]}
    server = invoke(session, "local_mcp_start", {"config": config})
    checks.that("an MCP server starts", server.get("ok") is True, repr(server)[:300])
    # The terminal page reads the key as it opens: the SSH tab first, then the local terminal.
    if sshd.why:
        checks.that("a loopback sshd for the SSH terminal", False, sshd.why)
    else:
        open_ssh_terminal(session, checks)
    session.execute("location.hash = '#/terminal'")
    for count in range(1, tabs + 1):
        session.wait_for(enabled("[data-panel=terminals]", "New terminal"), timeout=30)
        press(session, "[data-panel=terminals]", "New terminal")
        session.wait_for(f"return document.querySelectorAll('[data-terminal-tab]').length >= {count}", timeout=30)
    listed = invoke(session, "list_terminals").get("value") or []
    checks.that("the terminals run", len(listed) == tabs, repr(listed))
    page = session.execute_async(INVOKE, "browser_fetch_page", {"url": site.url}, timeout=90)
    checks.that("the headless browser reads a page", page.get("ok") is True, repr(page)[:300])
    return [terminal["id"] for terminal in listed]


KINDS = {
    "the tunnel": "sleep 100000",
    "the MCP server": "server-everything",
    "the terminal's shell": None,  # the user's shell, found by its parent below
    "the browser": "--headless",
    "the engine host": "host.mjs",
}


def kinds_running(app):
    """Which kinds of child run under the application now."""
    running = descendants(app)
    found = {kind for kind, mark in KINDS.items() if mark and any(mark in line for line in running.values())}
    shells = [pid for pid, line in running.items() if os.path.basename(line.split(" ")[0]) in ("bash", "sh", "zsh", "fish")]
    if any(parent_of(pid) == app for pid in shells):
        found.add("the terminal's shell")
    return found


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def wait_all_ended(pids, bound=90.0):
    """Waits on each process's own end (a pidfd each); answers those still running at the bound."""
    fds = {}
    for pid in pids:
        try:
            fds[os.pidfd_open(pid)] = pid
        except ProcessLookupError:
            continue
    limit = time.monotonic() + bound
    poller = select.poll()
    for fd in fds:
        poller.register(fd, select.POLLIN)
    while fds and time.monotonic() < limit:
        for fd, _ in poller.poll(1000):
            poller.unregister(fd)
            os.close(fd)
            del fds[fd]
    left = sorted(fds.values())
    for fd in fds:
        os.close(fd)
    return left


def run_once(binary, sig, checks, env, sshd, project, guardian_killed=False, guardian_traced=False,
             holder_killed=False):
    name = signal.Signals(sig).name + (" after the guardian was killed" if guardian_killed else "") + \
        (" after the guardian was traced" if guardian_traced else "") + \
        (" after one tab's terminal holder was killed" if holder_killed else "")
    with fake_site() as site, Driver(env) as driver, Session(driver, binary, ["--automation"]) as session:
        session.set_script_timeout(90000)
        session.wait_for("return document.readyState === 'complete' && typeof window.__KESTRUNE__ === 'object'",
                         timeout=60)
        invoke(session, "set_permission_mode", {"mode": "skip_all"})
        if sig == signal.SIGTERM:
            check_finished_call_leaves_nothing(session, checks, project)
        terminals = start_children(session, checks, site, sshd, 2 if holder_killed else 1)
        apps = application_pids(driver)
        checks.that(f"{name}: one application runs", len(apps) == 1, repr(apps))
        if len(apps) != 1:
            return
        app = apps[0]
        jobs = start_jobs(session, checks, project, terminals) if terminals else {}
        wait_until(lambda: kinds_running(app) == set(KINDS))
        running = kinds_running(app)
        checks.that(f"{name}: every kind of child runs under the application", running == set(KINDS),
                    f"{sorted(running)} of {sorted(KINDS)}")
        if guardian_killed:
            kill_guardian(app, driver, checks)
        if guardian_traced:
            trace_guardian(app, driver, checks)
        if holder_killed and terminals:
            kill_holder(app, checks, session, terminals[0])
        before = descendants(app)
        before.update(jobs)
        # The sshd's session for the SSH terminal: its processes end when the connection does.
        sessions = descendants(sshd.process.pid) if sshd.process else {}
        checks.that(f"{name}: the SSH terminal has its session on the sshd", bool(sessions) or bool(sshd.why),
                    repr(sessions))
        before.update(sessions)
        os.kill(app, sig)
        left = wait_all_ended([app, *before])
        checks.that(f"{name}: the application and everything it started end",
                    not left, "; ".join(f"{pid} {before.get(pid, 'the application')}" for pid in left))
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        if sig == signal.SIGTERM:
            checks.that("SIGTERM: the application quits in order, as at its own quit",
                        "[shell] ending on a signal, as at a quit" in driver.output(), driver.output()[-2000:])


def run(binary):
    checks = Checks()
    with TemporaryHome("kestrune-signals-") as home, VirtualDisplay() as display, LoopbackSshd() as sshd, \
            FakeCompute(sshd) as compute, FakeModel() as model:
        bin_dir = os.path.join(home, "bin")
        os.makedirs(bin_dir)
        cloudflared = os.path.join(bin_dir, "cloudflared")
        with open(cloudflared, "w") as f:
            f.write(FAKE_CLOUDFLARED)
        os.chmod(cloudflared, os.stat(cloudflared).st_mode | stat.S_IXUSR)
        for folder in ("data", "config", "cache", "project"):
            os.makedirs(os.path.join(home, folder))
        project = os.path.join(home, "project")
        env = dict(os.environ, DISPLAY=display.name, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), SHELL="/bin/bash",
                   KESTRUNE_ALLOW_LOCAL_ADDRESSES="1", KESTRUNE_TRELLION_AI_BASE_URL=compute.url,
                   KESTRUNE_COMPUTE_SSH_PORT=str(sshd.port), KESTRUNE_COMPUTE_SSH_USER=sshd.user,
                   KESTRUNE_ANTHROPIC_BASE_URL=model.url, ANTHROPIC_API_KEY="e2e-anthropic-key",
                   KESTRUNE_XAI_BASE_URL=model.url, XAI_API_KEY="e2e-xai-key")
        env.pop("WAYLAND_DISPLAY", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        runs = ((signal.SIGTERM, {}), (signal.SIGINT, {}), (signal.SIGHUP, {}), (signal.SIGKILL, {}),
                (signal.SIGKILL, {"guardian_killed": True}), (signal.SIGKILL, {"guardian_traced": True}),
                (signal.SIGKILL, {"holder_killed": True}))
        for sig, how in runs:
            try:
                run_once(binary, sig, checks, env, sshd, project, **how)
            except Exception:
                traceback.print_exc()
                checks.failures.append(f"the {signal.Signals(sig).name} run ended early")
    return checks.failures


def main():
    options = program_options()
    return exit_status(lambda: run(os.path.abspath(options.binary)))


if __name__ == "__main__":
    sys.exit(main())
