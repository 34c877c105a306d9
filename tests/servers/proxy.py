#!/usr/bin/env python3
"""A real HTTP proxy on loopback for the tests: tinyproxy with a configuration of its own.

Usage: proxy.py LOGFILE [--auth USER:PASSWORD]
Prints "PORT <n>" once the proxy accepts connections and runs until its standard input ends
(or it is terminated); tinyproxy logs every request it forwards to LOGFILE.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def main():
    log = os.path.abspath(sys.argv[1])
    auth = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--auth" else None
    binary = shutil.which("tinyproxy") or "/usr/bin/tinyproxy"
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(5):  # a port taken between the probe and the start: another one
            port = free_port()
            config = os.path.join(folder, "tinyproxy.conf")
            lines = [f"Port {port}", "Listen 127.0.0.1", "Timeout 60", f'LogFile "{log}"',
                     "LogLevel Connect", "MaxClients 64", "Allow 127.0.0.1"]
            if auth:
                user, _, password = auth.partition(":")
                lines.append(f"BasicAuth {user} {password}")
            with open(config, "w") as out:
                out.write("\n".join(lines) + "\n")
            proxy = subprocess.Popen([binary, "-d", "-c", config], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and proxy.poll() is None and not accepts(port):
                time.sleep(0.02)
            if proxy.poll() is None and accepts(port):
                break
            proxy.kill()
            proxy.wait()
        else:
            sys.exit("tinyproxy did not start")
        print(f"PORT {port}", flush=True)
        try:
            sys.stdin.read()
        finally:
            proxy.terminate()
            try:
                proxy.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proxy.kill()
                proxy.wait()


if __name__ == "__main__":
    main()
