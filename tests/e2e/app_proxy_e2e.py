#!/usr/bin/env python3
"""The app goes through a proxy whose password left its environment at start.

The application is started under Xvfb and WebDriver with https_proxy naming a loopback proxy
with a login (and no_proxy its loopback fakes), twice: at 127.0.0.1, and at [::1] with a login
that its address holds percent-encoded (WebKit names no host for a proxy at an IPv6 address). The proxy, a recording stand-in, answers a CONNECT
without the login with 407 and a Basic challenge; one with it, while it takes the login, by opening
the tunnel (and notes the TLS greeting that comes through it), and while it refuses the login with
407 again. Then:

- the page's fetch of an https address reaches the proxy first without the login (WebKit is not
  given it in the proxy's address), then with it, and goes through the tunnel;
- with the login refused, the page sends it once and its load fails: a refused login is not sent
  again and again;
- the update check (the updater's own libcurl) sends its CONNECT with the login;
- the network process's environment holds neither the password nor the proxy's address.

Usage: app_proxy_e2e.py --binary PATH
Exit status: 0 passed, 1 failed, 77 skipped (Xvfb or WebKitWebDriver not installed).
"""

import base64
import os
import socket
import sys
import threading

from app_processes_e2e import app_processes, kind_of, read_proc
from script_end import exit_status, program_options
from temporary_home import TemporaryHome
from webdriver_session import (Driver, Session, VirtualDisplay, WebDriverError, application_environment,
                               application_pids)
from window_e2e import ADDRESS_VARIABLES, GUIDE_PATH, INVOKE, KEY_VARIABLES, Checks, RecordingFake

# Each round: the proxy's address, its login as the address holds it, and the login itself.
ROUNDS = (
    ("127.0.0.1", "proxy-user:planted-5e1-page-proxy", ("proxy-user", "planted-5e1-page-proxy")),
    ("::1", "proxy%40user:planted%3A5e1%2Fpage%25proxy", ("proxy@user", "planted:5e1/page%proxy")),
)

FETCH = """
const done = arguments[arguments.length - 1];
fetch(arguments[0]).then((answer) => done('answered ' + answer.status), (error) => done('failed: ' + error));
"""


class LoginProxy:
    """A loopback proxy that asks for its login, opens a tunnel for it while `accepting`, and
    records each request's head and whether a TLS greeting came through the tunnel."""

    def __init__(self, host, login):
        self.host = host
        self.login = login

    def __enter__(self):
        self.server = socket.create_server((self.host, 0), family=socket.AF_INET6 if ":" in self.host else socket.AF_INET)
        self.port = self.server.getsockname()[1]
        self.heads = []
        self.greetings = []
        self.accepting = True
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.close()

    def serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        with connection:
            connection.settimeout(30)
            head = b""
            try:
                while b"\r\n\r\n" not in head:
                    piece = connection.recv(4096)
                    if not piece:
                        return
                    head += piece
                text = head.split(b"\r\n\r\n")[0].decode(errors="replace")
                with self.lock:
                    self.heads.append(text)
                    accepting = self.accepting
                lines = text.split("\r\n")
                if accepting and f"Proxy-Authorization: {self.login}" in lines[1:]:
                    connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    greeting = connection.recv(1)
                    with self.lock:
                        self.greetings.append((lines[0], greeting == b"\x16"))
                    return
                connection.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                   b"Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                   b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass

    def requests_to(self, target):
        """The heads of the CONNECT requests for `target`, each as (request line, its login)."""
        with self.lock:
            heads = list(self.heads)
        found = []
        for head in heads:
            lines = head.split("\r\n")
            if lines[0] != f"CONNECT {target} HTTP/1.1":
                continue
            login = next((line.split(":", 1)[1].strip() for line in lines[1:]
                          if line.lower().startswith("proxy-authorization:")), None)
            found.append(login)
        return found


def fetch(session, url):
    """What the page's fetch of `url` came to."""
    try:
        return session.execute_async(FETCH, url, timeout=90)
    except WebDriverError as error:
        return f"no end: {error}"


class RoundChecks:
    """The checks of one round, each named after it."""

    def __init__(self, checks, name):
        self.checks = checks
        self.name = name
        self.before = len(checks.failures)

    def that(self, what, passed, detail=""):
        self.checks.that(f"{self.name}: {what}", passed, detail)

    def failed(self):
        return len(self.checks.failures) > self.before


def run(binary):
    checks = Checks()
    for host, written, (user, password) in ROUNDS:
        login = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
        place = f"[{host}]" if ":" in host else host
        run_round(binary, RoundChecks(checks, f"the proxy at {place}"), f"http://{written}@{place}", login, password)
    return checks.failures


def run_round(binary, checks, address, login, password):
    with TemporaryHome("kestrune-e2e-proxy-") as home, VirtualDisplay() as display, \
            RecordingFake() as anywhere, LoginProxy(address.rsplit("@", 1)[1].strip("[]"), login) as proxy:
        env = application_environment(home, display.name)
        for name in KEY_VARIABLES:
            env.pop(name, None)
        for name in ("http_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"):
            env.pop(name, None)
        env.update({name: anywhere.url for name in ADDRESS_VARIABLES})
        env["KESTRUNE_GUIDE_BASE_URL"] = anywhere.url + GUIDE_PATH.rstrip("/")
        env.update(HOME=home, KESTRUNE_ALLOW_LOCAL_ADDRESSES="1", BRIVEL_RELAY_URL=anywhere.url.replace("http://", "ws://"))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env["https_proxy"] = f"{address}:{proxy.port}"
        # The app's calls to the loopback fakes go without it.
        env["no_proxy"] = "127.0.0.1,localhost"
        with Driver(env) as driver:
            try:
                with Session(driver, binary, ["--automation"]) as session:
                    session.set_script_timeout(60_000)
                    session.wait_for("return document.querySelector('.content > .view') !== null", timeout=60)

                    fetch(session, "https://api.openai.com/v1/models")
                    page = proxy.requests_to("api.openai.com:443")
                    checks.that("the page asks the proxy without the login, then with it",
                                page[:2] == [None, login], f"{len(page)} requests, the first {page[:3]}")
                    with proxy.lock:
                        greetings = list(proxy.greetings)
                    checks.that("the page's TLS greeting goes through the tunnel the login opened",
                                ("CONNECT api.openai.com:443 HTTP/1.1", True) in greetings, greetings)

                    with proxy.lock:
                        proxy.accepting = False
                    fetched = fetch(session, "https://api.github.com/zen")
                    checks.that("the page's load through the proxy that refuses the login fails",
                                str(fetched).startswith("failed"), fetched)
                    page = proxy.requests_to("api.github.com:443")
                    # The login it took before may go first, unasked.
                    checks.that("the page sends the refusing proxy the login once, and no more",
                                page in ([None, login], [login]), f"{len(page)} requests, the first {page[:3]}")

                    checked = session.execute_async(INVOKE, "plugin:updater|check", {}, timeout=90)
                    checks.that("the update check fails behind the refusing proxy", checked.get("ok") is False, checked)
                    updater = proxy.requests_to("github.com:443")
                    checks.that("the updater's own libcurl sends the proxy its login", login in updater, updater)

                    pids = application_pids(driver)
                    processes = app_processes(pids[0]) if len(pids) == 1 else {}
                    network = [pid for pid, value in processes.items() if kind_of(*value) == "network"]
                    checks.that("the network process runs", bool(network), processes)
                    for pid in network:
                        environ = read_proc(pid, "environ")
                        checks.that(f"network ({pid}): its environment was read", isinstance(environ, bytes),
                                    environ)
                        if isinstance(environ, bytes):
                            checks.that(f"network ({pid}): its environment holds no proxy's password",
                                        password.encode() not in environ and address.encode() not in environ
                                        and str(proxy.port).encode() not in environ,
                                        [entry for entry in environ.split(b"\0") if b"_proxy=" in entry.lower()])
            finally:
                if checks.failed():
                    print("--- application output ---\n" + driver.output()[-6000:])


def main():
    options = program_options()
    return exit_status(lambda: run(os.path.abspath(options.binary)))


if __name__ == "__main__":
    sys.exit(main())
