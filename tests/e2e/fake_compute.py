"""A loopback compute service of the maker's platform for the terminal page's cloud machines: the
authorization exchange, one template, machines made by provisioning (each reachable at 127.0.0.1),
and the key installation, which writes the key into the authorized_keys file of a loopback sshd
started for the run. The sshd runs as the invoking user with its own configuration and host key,
letting only that user in: no account is added (as root it also wants /run/sshd, given if missing).
Its sessions get HOME set to an empty folder beside the configuration."""

import http.server
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

TEMPLATE = {"id": "e2e-small", "label": "E2E small", "machineType": "e2-small", "vcpus": 2, "memoryGb": 2,
            "diskSizeGb": 20, "spotAllowed": True, "hourlyUsd": 0.02, "spotHourlyUsd": 0.01, "vramGb": 0}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LoopbackSshd:
    def __init__(self):
        self.why = None
        self.process = None
        self.user = pwd.getpwuid(os.geteuid()).pw_name

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-e2e-sshd-")
        os.chmod(self.folder, 0o755)
        self.authorized_keys = os.path.join(self.folder, "authorized_keys")
        self.write_key("")
        self.port = free_port()
        if not os.path.exists("/usr/sbin/sshd"):
            self.why = "no /usr/sbin/sshd (openssh-server)"
            return self
        if os.geteuid() == 0 and not os.path.isdir("/run/sshd"):
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        host_key = os.path.join(self.folder, "host_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key], check=True)
        config = os.path.join(self.folder, "sshd_config")
        # The login shell reads its startup files from an empty home of its own, not the user's: a
        # slow one, or one that waits on a lock a killed session left, would stall every login.
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        with open(config, "w") as f:
            f.write(f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {host_key}\n"
                    f"PidFile {self.folder}/sshd.pid\nAuthorizedKeysFile {self.authorized_keys}\n"
                    "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    f"PermitRootLogin prohibit-password\nAllowUsers {self.user}\nPrintMotd no\nLogLevel ERROR\n"
                    f"SetEnv HOME={home}\n")
        command = ["/usr/sbin/sshd", "-D", "-e", "-f", config]
        self.log = open(os.path.join(self.folder, "sshd.log"), "w")
        self.process = subprocess.Popen(command, stderr=self.log, start_new_session=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.why = f"sshd ended at start (see {self.folder}/sshd.log)"
                return self
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.05)
        self.why = "sshd did not listen"
        return self

    def write_key(self, text):
        with open(self.authorized_keys, "w") as f:
            f.write(text)
        os.chmod(self.authorized_keys, 0o644)

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)
        if self.process:
            self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class FakeCompute:
    KEY = "e2e-tai-key"

    def __init__(self, sshd):
        self.sshd = sshd

    def __enter__(self):
        compute = self
        self.instances = {}
        self.installed = []
        self.lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, status, value):
                body = json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def body(self):
                return json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"null")

            def authorized(self):
                return (self.headers.get("Authorization") == "Bearer e2e-token"
                        and self.headers.get("X-User-Token") == "e2e-user")

            def do_POST(self):
                body = self.body()
                if self.path == "/compute/authorize":
                    if self.headers.get("Authorization") != f"Bearer {FakeCompute.KEY}":
                        return self.answer(401, {"error": "invalid key"})
                    return self.answer(200, {"token": "e2e-token", "userToken": "e2e-user",
                                             "computeUrl": compute.url + "/c", "expiresIn": 600})
                if not self.authorized():
                    return self.answer(401, {"error": "unauthorized"})
                if self.path == "/c/compute/provision":
                    with compute.lock:
                        name = f"e2e-vm-{len(compute.instances) + 1}"
                        compute.instances[name] = {"id": name, "name": name, "status": "RUNNING",
                                                   "templateId": body["template"], "externalIp": "127.0.0.1"}
                    return self.answer(200, {"instanceId": name, "status": "PROVISIONING"})
                parts = self.path.split("/")
                if len(parts) == 6 and parts[1:4] == ["c", "compute", "instance"] and parts[5] == "ssh-key":
                    compute.installed.append(body)
                    compute.sshd.write_key(body["publicKey"])
                    return self.answer(200, {"installed": True})
                self.answer(404, {"error": "not found"})

            def do_GET(self):
                if not self.authorized():
                    return self.answer(401, {"error": "unauthorized"})
                if self.path == "/c/compute/templates":
                    return self.answer(200, {"templates": [TEMPLATE]})
                if self.path == "/c/compute/instances":
                    with compute.lock:
                        return self.answer(200, {"instances": list(compute.instances.values())})
                parts = self.path.split("/")
                if len(parts) == 5 and parts[1:4] == ["c", "compute", "instance"]:
                    with compute.lock:
                        found = compute.instances.get(parts[4])
                    return self.answer(200, found) if found else self.answer(404, {"error": "no such instance"})
                self.answer(404, {"error": "not found"})

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
