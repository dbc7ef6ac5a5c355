"""Xvfb, WebKitWebDriver and a WebDriver session around one application binary.

Standard library only. Every process started here is started in its own process group and
ended with it, so nothing outlives a run, even when a check fails half-way.
"""

import json
import os
import select
import shutil
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

SKIP = 77  # ctest SKIP_RETURN_CODE


class Unavailable(Exception):
    """A program the test needs is not installed, or cannot start here."""


class WebDriverError(Exception):
    pass


def require(program):
    path = shutil.which(program)
    if not path:
        raise Unavailable(f"{program} is not installed (scripts/install-deps installs it)")
    return path


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def end_group(process, grace=5.0):
    """Ends a process started with start_new_session=True, with everything it started."""
    if process is None or process.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue



def application_environment(home, display):
    """The environment of an application run in `display` with its XDG folders under `home`."""
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    for name in ("DATA", "CONFIG", "CACHE"):
        folder = os.path.join(home, name.lower())
        os.makedirs(folder, exist_ok=True)
        env[f"XDG_{name}_HOME"] = folder
    return env


def application_pids(driver):
    """The processes the driver started (the application), read from /proc."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == str(driver.process.pid) and fields[0] != "Z":
            pids.append(int(entry))
    return pids


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself (-displayfd)."""

    def __init__(self, size="1600x1000x24", timeout=20.0):
        self.size = size
        self.timeout = timeout
        self.process = None
        self.name = None

    def __enter__(self):
        xvfb = require("Xvfb")
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                [xvfb, "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp"],
                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
        finally:
            os.close(write_end)
        # Xvfb writes the number and the newline separately and dies if the pipe is gone
        # before the newline: read up to it.
        answer = b""
        deadline = time.monotonic() + self.timeout
        try:
            while not answer.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    break
                answer += chunk
        finally:
            os.close(read_end)
        number = answer.decode().strip()
        if not number.isdigit():
            end_group(self.process)
            raise RuntimeError("Xvfb did not report a display within %.0f s" % self.timeout)
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        end_group(self.process)


class Driver:
    """A WebKitWebDriver server; the application it starts inherits `env`."""

    def __init__(self, env, timeout=30.0):
        self.env = env
        self.timeout = timeout
        self.process = None
        self.base = None
        self.log = None

    def __enter__(self):
        driver = require("WebKitWebDriver")
        port = free_port()
        self.log = open(os.path.join(self.env["XDG_DATA_HOME"], "driver.log"), "w+b")
        self.process = subprocess.Popen([driver, f"--port={port}"], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.base = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("WebKitWebDriver ended at start:\n" + self.output())
            try:
                self.request("GET", "/status", timeout=2)
                return self
            except (OSError, WebDriverError):
                time.sleep(0.1)
        raise RuntimeError("WebKitWebDriver did not answer within %.0f s" % self.timeout)

    def __exit__(self, *exc):
        end_group(self.process)
        if self.log:
            self.log.close()

    def output(self):
        """What the driver and the application it started have written so far."""
        if not self.log:
            return ""
        self.log.flush()
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def request(self, method, path, body=None, timeout=30.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                answer = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            try:
                value = json.loads(error.read()).get("value", {})
            except ValueError:
                value = {}
            raise WebDriverError(f"{method} {path}: {error.code} {value.get('error', '')}: "
                                 f"{value.get('message', '')}") from None
        return answer.get("value")


class Session:
    """A WebDriver session whose browser is the application binary."""

    def __init__(self, driver, binary, args, timeout=90.0):
        self.driver = driver
        capabilities = {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary,
                                                                      "args": list(args)}}}
        value = driver.request("POST", "/session", {"capabilities": capabilities}, timeout=timeout)
        self.id = value["sessionId"]
        self.path = f"/session/{self.id}"

    def close(self):
        try:
            self.driver.request("DELETE", self.path, timeout=15)
        except (OSError, WebDriverError):
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def command(self, method, path, body=None, timeout=30.0):
        return self.driver.request(method, self.path + path, body, timeout=timeout)

    def set_script_timeout(self, milliseconds):
        self.command("POST", "/timeouts", {"script": milliseconds})

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=30.0):
        """Runs `script` with `done` as its last argument; answers what `done` receives."""
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)},
                            timeout=timeout)

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def current_url(self):
        return self.command("GET", "/url")

    def press_keys(self, modifiers, key):
        """Holds `modifiers` (WebDriver key codes), presses `key`, and lets go of everything."""
        down = [{"type": "keyDown", "value": m} for m in modifiers]
        up = [{"type": "keyUp", "value": m} for m in reversed(modifiers)]
        actions = down + [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}] + up
        self.command("POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.command("DELETE", "/actions")

    def wait_for(self, script, timeout=30.0, interval=0.05):
        """Polls a synchronous script until it returns something other than null/false. The
        default leaves a loaded machine's page time: the wait ends as soon as the script holds."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(interval)


CONTROL = "\ue009"
SHIFT = "\ue008"
