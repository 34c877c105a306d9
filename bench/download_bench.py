#!/usr/bin/env python3
"""Download benchmarks on loopback (run by scripts/bench.sh).

1. Throughput: the transfer client, without and with hashing (the package's SHA-256 known, so
   every byte is hashed as it arrives and the file verified), against the curl command-line
   tool: the same 1 GiB file from nginx, the same disk. Runs come in rounds of three whose order
   rotates, with an untimed sync before every run, so none pays for another's write-back; prints
   each client's median wall and CPU time, and the median ratios to curl over the rounds.
2. Peak memory: a silent installation of a 1 GiB package (the demo package padded to 1 GiB)
   from nginx; prints the installer's maximum resident set size.
3. Resumption: a 1 GiB download whose connection drops at 50 %; prints the byte the second
   request starts from and checks that the file is byte-identical.
4. Analytics: Track() latency while an upload hangs on a collector that does not answer.
"""
import hashlib
import os
import pathlib
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
import demo_env  # noqa: E402

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
PAIRS = int(os.environ.get("BENCH_PAIRS", "6"))
GIB = 1 << 30
ROUTE = demo_env.DOWNLOAD_ROUTE


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.www = self.folder / "www"
        self.www.mkdir(parents=True)
        self.port = free_port()
        (self.folder / "nginx.conf").write_text(f"""
user root;
worker_processes 1;
daemon off;
pid {self.folder}/nginx.pid;
error_log {self.folder}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path {self.folder}/body;
    proxy_temp_path {self.folder}/proxy;
    fastcgi_temp_path {self.folder}/fastcgi;
    uwsgi_temp_path {self.folder}/uwsgi;
    scgi_temp_path {self.folder}/scgi;
    server {{
        listen 127.0.0.1:{self.port};
        root {self.www};
        location = {ROUTE} {{ return 302 /package.exe; }}
    }}
}}
""")

    def __enter__(self):
        self.process = subprocess.Popen(["nginx", "-c", str(self.folder / "nginx.conf"),
                                         "-p", str(self.folder)])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start")

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


def settle():
    """Writes earlier runs' dirty pages out and, where allowed, empties the page cache, so that
    every run meets the same memory and disk; untimed."""
    subprocess.run(["sync"], check=True)
    try:
        pathlib.Path("/proc/sys/vm/drop_caches").write_text("3\n")
    except OSError:
        pass  # not allowed here: the sync alone has to do


def timed(command):
    """Wall and CPU (user + system) seconds of one run of `command`."""
    settle()
    started = time.perf_counter()
    # Our client logs every attempt on standard error; only the time counts here.
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    assert process.returncode == 0, command
    return wall, usage.ru_utime + usage.ru_stime


def throughput(work):
    nginx_dir = work / "nginx"
    with Nginx(nginx_dir) as nginx:
        with open(nginx.www / "file.bin", "wb") as f:
            f.truncate(GIB)
        digest = hashlib.sha256()
        zeros = bytes(1 << 20)
        for _ in range(GIB >> 20):
            digest.update(zeros)
        url = nginx.url("/file.bin")
        client = str(BUILD / "bench" / "curl_client_download")
        commands = {
            "curl": ["curl", "-s", "-o", str(work / "curl.out"), url],
            "ours": [client, url, str(work / "ours.out")],
            "hashing": [client, url, str(work / "hashing.out"), digest.hexdigest()],
        }
        names = list(commands)
        subprocess.run(commands["curl"], check=True)  # warms the server's page cache, untimed
        rounds = []  # {name: (wall, cpu)}
        for round_ in range(PAIRS):
            order = names[round_ % 3:] + names[:round_ % 3]
            measured = {}
            for name in order:
                # Every output goes before every run: no run keeps another's file cached.
                for target in names:
                    (work / f"{target}.out").unlink(missing_ok=True)
                    (work / f"{target}.out.part").unlink(missing_ok=True)
                measured[name] = timed(commands[name])
                assert (work / f"{name}.out").stat().st_size == GIB
            rounds.append(measured)
        print(f"throughput: 1 GiB from nginx on loopback, {PAIRS} rounds in rotating order")
        for name, label in (("curl", "curl"), ("ours", "CurlClient"),
                            ("hashing", "CurlClient hashing")):
            wall = statistics.median(r[name][0] for r in rounds)
            cpu = statistics.median(r[name][1] for r in rounds)
            print(f"  {label}: wall {wall:.3f} s ({GIB / wall / 1e6:.0f} MB/s), CPU {cpu:.3f} s")
        for name, label in (("ours", "CurlClient"), ("hashing", "CurlClient hashing")):
            ratios = [r[name][0] / r["curl"][0] for r in rounds]
            print(f"  median wall ratio {label} / curl: {statistics.median(ratios):.3f} "
                  f"(rounds: {', '.join(f'{x:.3f}' for x in ratios)})")
        extra = [(r["hashing"][1] - r["ours"][1]) for r in rounds]
        print(f"  CPU added by hashing: median {statistics.median(extra):.3f} s, "
              f"{statistics.median(extra) / statistics.median(r['ours'][1] for r in rounds):.1%} of "
              f"the client's CPU time without it, "
              f"{statistics.median(extra) / statistics.median(r['hashing'][0] for r in rounds):.1%} "
              f"of one core over the download")
        for target in names:
            (work / f"{target}.out").unlink(missing_ok=True)


def peak_memory(work):
    with Nginx(work / "nginx-install") as nginx:
        package = nginx.www / "package.exe"
        package.write_bytes((BUILD / "TovanelDemoPackage").read_bytes())
        with open(package, "r+b") as f:
            f.truncate(GIB)  # a valid program followed by padding
        env = demo_env.contained_environment(work / "home")
        installer = demo_env.prepare_installer(BUILD / "TovanelSetup", work / "setup",
                                               nginx.url(""))
        process = subprocess.Popen([str(installer), "-silent=true",
                                    f"-installdir={work / 'install' / 'Tovanel'}"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        print("peak memory: silent installation of a 1 GiB package from nginx")
        print(f"  exit code {process.returncode}, maximum resident set size "
              f"{usage.ru_maxrss / 1024:.1f} MB")


def resumption(work):
    with demo_env.DemoServer() as server:
        server.control("PUT", f"file?path=/big.bin&size={GIB}")
        server.control("PUT", f"fault?path=/big.bin&kind=drop_after&value={GIB // 2}&times=1")
        output = subprocess.run([str(BUILD / "bench" / "curl_client_download"),
                                 server.base + "/big.bin", str(work / "resumed.bin")],
                                check=True, capture_output=True, text=True).stdout
        import json
        requests = json.loads(server.control("GET", "requests"))
        gets = [r for r in requests if r["method"] == "GET"]
        start = int(gets[1]["headers"]["Range"].split("=")[1].rstrip("-"))
        size = (work / "resumed.bin").stat().st_size
        print("resumption: 1 GiB download, connection dropped at 50 %")
        print("  " + output.strip().replace("\n", "; "))
        print(f"  second request from byte {start}: re-fetched {size - start} bytes "
              f"of {size} ({(size - start) / size:.1%})")
        (work / "resumed.bin").unlink()


def track_during_upload(work):
    with demo_env.DemoServer() as server:
        server.control("PUT", "collector?status=hang")
        print("analytics: tracking while an upload hangs")
        output = subprocess.run([str(BUILD / "bench" / "track_during_upload"),
                                 server.base + "/sa?project=pc", str(work / "staging")],
                                check=True, capture_output=True, text=True).stdout
        print("  " + output.strip().replace("\n", "\n  "))


def main():
    with tempfile.TemporaryDirectory(dir=BUILD) as folder:
        work = pathlib.Path(folder)
        throughput(work)
        peak_memory(work)
        resumption(work)
        track_during_upload(work)


if __name__ == "__main__":
    main()
