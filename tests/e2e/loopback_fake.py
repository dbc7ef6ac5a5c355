"""The loopback server under each fake service of the end-to-end scripts."""
import http.server
import threading


class LoopbackFake:
    """A fake service on a loopback port of its own, served from a thread until the block ends."""

    def serve(self, handler, suffix=""):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}{suffix}"

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
