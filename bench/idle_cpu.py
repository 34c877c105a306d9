#!/usr/bin/env python3
"""CPU time an open window uses while nobody touches it, in a real X server: the sample page
(nothing animating), then a page with a running frame sequence, then a page playing a GIF of 30
frames at 100 ms each (made with ImageMagick for the run).

usage: idle_cpu.py BUILD_FOLDER [SECONDS]
Prints the milliseconds of CPU (user + system, every thread) each window used over the span.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tools", "demo"))
import xdisplay  # noqa: E402  (the X server helpers)


def cpu_ms(pid):
    """CPU time of every thread of the process, from the scheduler's nanosecond counts."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
            total += int(stat.read().split()[0])
    return total / 1e6


def measure(build, markup, seconds, display):
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
    title = f"idle-{os.getpid()}-{os.path.basename(markup)}"
    window = subprocess.Popen([os.path.join(build, "skin-preview"), "--watch", "--title", title, markup],
                              env=env, stdout=subprocess.DEVNULL)
    try:
        xdisplay.find_window(title, env)
        time.sleep(1.0)  # the first paints
        before = cpu_ms(window.pid)
        time.sleep(seconds)
        used = cpu_ms(window.pid) - before
        print(f"{os.path.basename(markup)}: {used:.2f} ms of CPU over {seconds:.0f} s "
              f"({used / seconds / 10:.2f} % of one core; start-up and first paint took {before:.0f} ms)")
    finally:
        window.kill()
        window.wait()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    samples = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "skin", "sample")
    server, display = xdisplay.start_xvfb()
    try:
        measure(build, os.path.join(samples, "Sample.xml"), seconds, display)
        measure(build, os.path.join(samples, "Sequence.xml"), seconds, display)
        with tempfile.TemporaryDirectory() as folder:
            gif = os.path.join(folder, "thirty.gif")
            colours = [f"xc:#{(i * 8) % 256:02x}{(255 - i * 8) % 256:02x}80" for i in range(30)]
            subprocess.run(["convert", "-size", "200x150", "-delay", "10", *colours, "-loop", "0",
                            gif], check=True)
            page = os.path.join(folder, "GifAnim.xml")
            with open(page, "w") as out:
                out.write(f'<Window size="240,190"><VerticalLayout bkcolor="#FFFFFFFF">'
                          f'<GifAnim bkimage="{gif}"/></VerticalLayout></Window>')
            measure(build, page, seconds, display)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
