"""A loopback Cloudflare API v4 for the Pages direct upload the sites page uses: the project list
and creation, the upload token, the missing-asset check, the upload batches, the hash registration
and the deployment made from the manifest. Projects, assets and deployments live in memory."""

import email.parser
import email.policy
import http.server
import json
import threading

from loopback_fake import LoopbackFake

ACCOUNT = "e2e-acct"


class FakeCloudflare(LoopbackFake):
    def __enter__(self):
        cf = self
        self.projects = []
        self.assets = {}  # hash -> the upload entry
        self.deployments = {}  # project -> deployments, newest first
        self.manifests = []
        self.lock = threading.Lock()
        projects_path = f"/client/v4/accounts/{ACCOUNT}/pages/projects"

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self, status, result, info=None):
                envelope = {"success": status < 300, "errors": [], "messages": [], "result": result}
                if info:
                    envelope["result_info"] = info
                body = json.dumps(envelope).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def body(self):
                return self.rfile.read(int(self.headers.get("Content-Length", 0)))

            def do_GET(self):
                path = self.path.split("?")[0]
                with cf.lock:
                    if path == projects_path:
                        self.answer(200, list(cf.projects), {"page": 1, "total_pages": 1, "count": len(cf.projects)})
                    elif path.startswith(projects_path + "/") and path.endswith("/upload-token"):
                        self.answer(200, {"jwt": "e2e-upload-jwt"})
                    elif path.startswith(projects_path + "/") and path.endswith("/deployments"):
                        name = path[len(projects_path) + 1:-len("/deployments")]
                        self.answer(200, cf.deployments.get(name, []))
                    else:
                        self.answer(404, None)

            def do_POST(self):
                path = self.path.split("?")[0]
                raw = self.body()
                with cf.lock:
                    if path == projects_path:
                        asked = json.loads(raw)
                        project = {"name": asked["name"], "subdomain": asked["name"], "domains": [],
                                   "production_branch": asked["production_branch"],
                                   "created_on": "2026-01-02T10:00:00Z"}
                        cf.projects.append(project)
                        self.answer(200, project)
                    elif path == "/client/v4/pages/assets/check-missing":
                        hashes = json.loads(raw)["hashes"]
                        self.answer(200, [h for h in dict.fromkeys(hashes) if h not in cf.assets])
                    elif path == "/client/v4/pages/assets/upload":
                        for entry in json.loads(raw):
                            cf.assets[entry["key"]] = entry
                        self.answer(200, None)
                    elif path == "/client/v4/pages/assets/upsert-hashes":
                        self.answer(200, None)
                    elif path.startswith(projects_path + "/") and path.endswith("/deployments"):
                        name = path[len(projects_path) + 1:-len("/deployments")]
                        head = f"Content-Type: {self.headers['Content-Type']}\r\n\r\n".encode()
                        form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + raw)
                        fields = {part.get_param("name", header="content-disposition"): part.get_content()
                                  for part in form.iter_parts()}
                        cf.manifests.append(json.loads(fields["manifest"]))
                        number = sum(len(d) for d in cf.deployments.values()) + 1
                        deployment = {"id": f"e2e-dep-{number}", "url": f"https://e2e-dep-{number}.{name}.pages.dev",
                                      "environment": "production" if fields["branch"] == "main" else "preview",
                                      "deployment_trigger": {"type": "ad_hoc", "metadata": {"branch": fields["branch"]}},
                                      "created_on": "2026-01-02T10:05:00Z", "modified_on": "2026-01-02T10:05:00Z",
                                      "latest_stage": {"name": "deploy", "status": "success"}}
                        cf.deployments.setdefault(name, []).insert(0, deployment)
                        self.answer(200, deployment)
                    else:
                        self.answer(404, None)

            def log_message(self, *args):
                pass

        self.serve(Handler)
        return self
