#!/usr/bin/env python3
"""Starts the loopback test servers for tests that cannot start a Linux program themselves (the
Windows tests, which run under Wine).

  server_spawner.py start PORT_FILE LOG_FILE   runs the spawner in the background and returns
                                               once PORT_FILE holds its port
  server_spawner.py stop PORT_FILE             ends it, and every server it started

The spawner listens on 127.0.0.1 and answers:
  POST /start   body = JSON {"kind": "test_server" | "proxy", "arguments": [...]}: starts
                test_server.py or proxy.py with those arguments and answers {"id": I, "port": N}
                once it listens
  POST /stop?id=I   ends that server (its input is closed, as its owner on Linux would)
  POST /quit        ends every server and the spawner

A spawner nobody has asked anything for ten minutes, with no server left, ends by itself, so that
an interrupted test run leaves nothing behind.
"""
import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = {"test_server": "test_server.py", "proxy": "proxy.py"}
IDLE_SECONDS = 600


def unix_path(argument):
    """A Windows path ("C:\\..." or "Z:/...") as the Linux side sees it; other text as it is."""
    if not re.match(r"^[A-Za-z]:[\\/]", argument):
        return argument
    converted = subprocess.run(["winepath", "-u", argument], capture_output=True, text=True,
                               timeout=30, check=True)
    return converted.stdout.strip()


class Spawner:
    def __init__(self):
        self.lock = threading.Lock()
        self.servers = {}
        self.next_id = 1
        self.last_request = time.monotonic()

    def start(self, kind, arguments):
        script = os.path.join(HERE, SCRIPTS[kind])
        process = subprocess.Popen(
            [sys.executable, script, *[unix_path(str(a)) for a in arguments]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=sys.stderr)
        banner = process.stdout.readline().decode("utf-8", "replace")
        if not banner.startswith("PORT "):
            process.kill()
            process.wait()
            raise RuntimeError(f"{kind} did not start: {banner!r}")
        with self.lock:
            server_id = self.next_id
            self.next_id += 1
            self.servers[server_id] = process
        return server_id, int(banner.split()[1])

    def stop(self, server_id):
        with self.lock:
            process = self.servers.pop(server_id, None)
        if process is None:
            return False
        Spawner.end(process)
        return True

    def stop_all(self):
        with self.lock:
            processes = list(self.servers.values())
            self.servers.clear()
        for process in processes:
            Spawner.end(process)

    @staticmethod
    def end(process):
        try:
            process.stdin.close()
            process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            process.kill()
            process.wait()


def make_handler(spawner, server):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            spawner.last_request = time.monotonic()
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            try:
                if url.path == "/start":
                    request = json.loads(body)
                    if request.get("kind") not in SCRIPTS:
                        return self.reply(400, {"error": "unknown kind"})
                    server_id, port = spawner.start(request["kind"], request.get("arguments", []))
                    return self.reply(200, {"id": server_id, "port": port})
                if url.path == "/stop":
                    return self.reply(200, {"stopped": spawner.stop(int(query["id"][0]))})
                if url.path == "/quit":
                    self.reply(200, {})
                    threading.Thread(target=server.shutdown, daemon=True).start()
                    return None
            except (ValueError, KeyError, RuntimeError, OSError,
                    subprocess.SubprocessError) as error:
                return self.reply(500, {"error": str(error)})
            return self.reply(404, {"error": "unknown path"})

    return Handler


def serve(port_file):
    spawner = Spawner()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
    server.RequestHandlerClass = make_handler(spawner, server)
    server.daemon_threads = True

    def watch_idle():
        while True:
            time.sleep(10)
            with spawner.lock:
                busy = bool(spawner.servers)
            if not busy and time.monotonic() - spawner.last_request > IDLE_SECONDS:
                server.shutdown()
                return

    threading.Thread(target=watch_idle, daemon=True).start()
    temporary = f"{port_file}.{os.getpid()}"
    with open(temporary, "w") as out:
        out.write(f"{server.server_address[1]}\n")
    os.replace(temporary, port_file)
    try:
        server.serve_forever()
    finally:
        spawner.stop_all()
        try:
            os.remove(port_file)
        except FileNotFoundError:
            pass


def start(port_file, log_file):
    stop(port_file)  # one left over from an interrupted run
    os.makedirs(os.path.dirname(os.path.abspath(port_file)), exist_ok=True)
    with open(log_file, "ab") as log:
        subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", port_file],
                         stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(port_file):
            return 0
        time.sleep(0.05)
    print("the server spawner did not start; see " + log_file, file=sys.stderr)
    return 1


def stop(port_file):
    try:
        with open(port_file) as f:
            port = int(f.read().strip())
    except (OSError, ValueError):
        return 0
    try:
        urllib.request.urlopen(
            urllib.request.Request(f"http://127.0.0.1:{port}/quit", data=b"", method="POST"),
            timeout=10).read()
    except OSError:  # already gone, its file left behind
        try:
            os.remove(port_file)
        except FileNotFoundError:
            pass
        return 0
    deadline = time.monotonic() + 15
    while os.path.exists(port_file) and time.monotonic() < deadline:
        time.sleep(0.05)
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "start":
        return start(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 3 and sys.argv[1] == "stop":
        return stop(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
