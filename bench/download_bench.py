#!/usr/bin/env python3
"""Download benchmarks on loopback (run by scripts/bench.sh).

1. Throughput: the transfer client against the curl command-line tool, the same 1 GiB file from
   nginx, the same disk. Runs come in pairs whose order alternates (curl first, then ours first),
   with an untimed sync before every run, so neither pays for the other's write-back; prints
   the median ratio of the pairs and each order's medians.
2. Peak memory: a silent installation of a 1 GiB package (the demo package padded to 1 GiB)
   from nginx; prints the installer's maximum resident set size.
3. Resumption: a 1 GiB download whose connection drops at 50 %; prints the byte the second
   request starts from and checks that the file is byte-identical.
4. Analytics: Track() latency while an upload hangs on a collector that does not answer.
"""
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
    settle()
    started = time.perf_counter()
    # Our client logs every attempt on standard error; only the time counts here.
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def throughput(work):
    nginx_dir = work / "nginx"
    with Nginx(nginx_dir) as nginx:
        with open(nginx.www / "file.bin", "wb") as f:
            f.truncate(GIB)
        url = nginx.url("/file.bin")
        commands = {
            "curl": ["curl", "-s", "-o", str(work / "curl.out"), url],
            "ours": [str(BUILD / "bench" / "curl_client_download"), url, str(work / "ours.out")],
        }
        subprocess.run(commands["curl"], check=True)  # warms the server's page cache, untimed
        pairs = []  # (order, {name: seconds})
        for pair in range(PAIRS):
            order = ("curl", "ours") if pair % 2 == 0 else ("ours", "curl")
            seconds = {}
            for name in order:
                # Both outputs go before every run: neither run keeps the other's file cached.
                for target in ("curl.out", "ours.out", "ours.out.part"):
                    (work / target).unlink(missing_ok=True)
                seconds[name] = timed(commands[name])
                assert (work / f"{name}.out").stat().st_size == GIB
            pairs.append((order, seconds))
        ratios = [p["ours"] / p["curl"] for _, p in pairs]
        print(f"throughput: 1 GiB from nginx on loopback, {PAIRS} pairs in alternating order")
        for first in ("curl", "ours"):
            chosen = [p for order, p in pairs if order[0] == first]
            if not chosen:
                continue
            curl_median = statistics.median(p["curl"] for p in chosen)
            ours_median = statistics.median(p["ours"] for p in chosen)
            print(f"  {first} first: curl {curl_median:.3f} s ({GIB / curl_median / 1e6:.0f} MB/s), "
                  f"CurlClient {ours_median:.3f} s ({GIB / ours_median / 1e6:.0f} MB/s)")
        print(f"  median ratio ours / curl over the pairs: {statistics.median(ratios):.3f} "
              f"(pairs: {', '.join(f'{r:.3f}' for r in ratios)})")
        for target in ("curl.out", "ours.out"):
            (work / target).unlink(missing_ok=True)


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
