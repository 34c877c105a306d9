#!/usr/bin/env python3
"""The installer's window under a hostile theme service, in a real X server, measured from
outside:

- a media address whose body never ends: the most bytes the private theme folder held while
  the window ran, and what was left in it after the window closed;
- pictures that decoders have been seen to choke on (a Radiance HDR file served as 0.png, a PSD,
  a JPEG with an impossible Huffman table), next to a real slide: CPU used over 10 s on the
  progress page;
- 14 slides of 2048x2048 and three of 8192x8192 shown every second: peak resident memory
  (VmHWM) over 15 s on the progress page.

usage: hostile_theme_bench.py BUILD_FOLDER
"""
import pathlib
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools" / "demo"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import demo_env  # noqa: E402
from installer_bench import cpu_ms, peak_rss_mb  # noqa: E402
from installer_window import InstallerWindow  # noqa: E402

CORPUS = pathlib.Path(__file__).resolve().parents[1] / "fuzz" / "corpus" / "image"


def png(width, height, seed):
    """An RGB PNG of a coloured pattern (compressed quickly, as a photograph would not be)."""
    row = bytes((x * 7 + seed * 40) % 256 for x in range(width * 3))
    raw = b"".join(b"\0" + row[y % 3:] + row[:y % 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def folder_bytes(folder):
    total = 0
    for entry in folder.glob("*"):
        try:
            total += entry.stat().st_size
        except FileNotFoundError:
            pass
    return total


def theme_of(server, pictures, folder, interval=1):
    paths = []
    folder.mkdir(exist_ok=True)
    for index, data in enumerate(pictures):
        path = folder / f"{index}.png"
        path.write_bytes(data)
        paths.append(path)
    server.serve_theme(paths, interval=interval)


def on_progress_page(installer, build, env):
    window = InstallerWindow(installer, build / "skin-preview", env)
    window.click("treatyCb", page=0)
    window.click("defaultInstallBtn", page=0)
    window.wait_for("page 2", "the progress page")
    return window


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    package = build / "TovanelDemoPackage"
    with demo_env.private_session() as (_, root, env, server):
        installer = demo_env.prepare_installer(build / "TovanelSetup", root / "setup", server.base)
        private = pathlib.Path(env["XDG_RUNTIME_DIR"]) / "~ValkoTemp.92482B06FB471E17"

        def fresh(pictures):
            server.reset()
            server.serve_package(package.read_bytes())
            server.fault("/files/TovanelPackage.exe", "rate", str(64 * 1024))
            theme_of(server, pictures, root / "pictures")

        # A body that never ends.
        fresh([b"x"])
        server.fault("/media/slide0.png", "endless")
        # Watched from before the start: on loopback the cap is reached in milliseconds.
        most = 0
        done = threading.Event()

        def watch():
            nonlocal most
            while not done.wait(0.001):
                most = max(most, folder_bytes(private))
        watcher = threading.Thread(target=watch)
        watcher.start()
        window = InstallerWindow(installer, build / "skin-preview", env)
        time.sleep(8)
        window.close()
        done.set()
        watcher.join()
        print(f"endless media: at most {most / 1024 / 1024:.2f} MiB in the private folder, "
              f"{folder_bytes(private)} bytes left after the window closed")

        # Hostile pictures beside a real one.
        hostile = [(CORPUS / name).read_bytes() for name in
                   ("0.png", "psd-four-channels.psd", "jpeg-huffman-4080-codes.jpg")]
        fresh(hostile + [png(760, 480, 1)])
        window = on_progress_page(installer, build, env)
        time.sleep(2)
        before = cpu_ms(window.process.pid)
        time.sleep(10)
        used = cpu_ms(window.process.pid) - before
        print(f"hostile pictures as slides: {used:.0f} ms of CPU over 10 s on the progress page")
        window.close()

        # Large slides, one a second.
        for count, side in ((14, 2048), (3, 8192)):
            fresh([png(side, side, i) for i in range(count)])
            window = on_progress_page(installer, build, env)
            time.sleep(15)
            print(f"{count} slides of {side}x{side}: peak resident memory "
                  f"{peak_rss_mb(window.process.pid):.1f} MB")
            window.close()


if __name__ == "__main__":
    main()
