#!/usr/bin/python3
"""The page's CPU use while it animates, in headless Chromium.

  page_cpu.py --page DIR [--seconds S] [--runs N] [--ratios R,R...] [--chromium-flag FLAG]...

Serves DIR, opens the page with nothing injected, and takes the CPU time (user + system,
from /proc) of Chromium's renderer process, and of all of Chromium's processes, over S
seconds, N times; the same, side by side in the same browser, for the floor (a page of a few
lines of JavaScript that puts one fixed 640 x 480 picture with putImageData every 50 ms, the
least any page showing these pictures does) and for a blank page. Also the renderer's
main-thread busy time (DevTools Performance.getMetrics TaskDuration). With --ratios, the page
also at each of those device pixel ratios, where it draws at the device's resolution, each in
a browser of its own, the runs taken in turns. Prints the medians as percentages of one core.
"""

import argparse
import contextlib
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import browser  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")

FLOOR = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>floor</title>
<link rel="icon" href="data:,"></head><body><canvas width="640" height="480"></canvas><script>
const context = document.querySelector("canvas").getContext("2d", {alpha: false});
const image = new ImageData(640, 480);
for (let i = 0; i < image.data.length; i += 4) image.data[i + 3] = 255;
function put() { context.putImageData(image, 0, 0); setTimeout(put, 50); }
put();
</script></body></html>
"""


def descendants(root):
    """The pids under `root`, with their command lines."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        children.setdefault(parent, []).append((int(entry), command))
    found, todo = [], [root]
    while todo:
        for pid, command in children.get(todo.pop(), []):
            found.append((pid, command))
            todo.append(pid)
    return found


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def task_duration(driver):
    metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def measure(driver, seconds):
    """(renderer %, all Chromium %, main-thread busy %) over `seconds`."""
    processes = descendants(driver.service.process.pid)
    renderers = [pid for pid, command in processes if "--type=renderer" in command]
    everything = [pid for pid, _ in processes]
    before = ([cpu_seconds(p) for p in renderers], [cpu_seconds(p) for p in everything],
              task_duration(driver), time.monotonic())
    time.sleep(seconds)  # the quantity measured is the use over this time
    after = ([cpu_seconds(p) for p in renderers], [cpu_seconds(p) for p in everything],
             task_duration(driver), time.monotonic())
    wall = after[3] - before[3]
    return (100 * (sum(after[0]) - sum(before[0])) / wall,
            100 * (sum(after[1]) - sum(before[1])) / wall,
            100 * (after[2] - before[2]) / wall)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--chromium-flag", action="append", default=[],
                        help="one more Chromium flag, e.g. --disable-accelerated-2d-canvas")
    parser.add_argument("--ratios", default="",
                        help="device pixel ratios to measure the page at too, e.g. 1.5,2,3")
    args = parser.parse_args()
    try:
        ratios = [float(r) for r in args.ratios.split(",") if r]
    except ValueError:
        parser.error(f"--ratios {args.ratios}: not numbers")
    floor_dir = tempfile.mkdtemp(prefix="polyhedra-floor-")
    with open(os.path.join(floor_dir, "polyhedra.html"), "w") as f:
        f.write(FLOOR)
    try:
        # The floor is a page of one inline script: it is served without the page's policy.
        with browser.serve(args.page) as server, browser.serve(floor_dir, csp=None) as floor, \
                contextlib.ExitStack() as browsers:
            driver = browsers.enter_context(browser.chromium(args.chromium_flag, before_page=None))
            scaled = [(f"page at ratio {r:g}", browsers.enter_context(browser.chromium(
                args.chromium_flag, before_page=None, ratio=r))) for r in ratios]
            for _, each in [("", driver)] + scaled:
                each.execute_cdp_cmd("Performance.enable", {})
            results = {}
            pages = (("animating page", server.url), ("floor", floor.url),
                     ("blank page", "about:blank"))
            for name, url in pages:
                driver.get(url)
                if name == "animating page":
                    # The page at other ratios is measured in turns with it.
                    for _, each in scaled:
                        each.get(url)
                    drivers = [(name, driver)] + scaled
                else:
                    drivers = [(name, driver)]
                for label, each in drivers:
                    if name == "animating page":
                        browser.wait_for(each, "the page shows no canvas", lambda d: d.execute_script(
                            "return document.querySelector('main canvas') !== null"))
                runs = {label: [] for label, _ in drivers}
                for _ in range(args.runs):
                    for label, each in drivers:
                        runs[label].append(measure(each, args.seconds))
                for label, taken in runs.items():
                    results[label] = [statistics.median(r[i] for r in taken) for i in range(3)]
    except browser.Failure as failure:
        print(f"page_cpu: {failure}", file=sys.stderr)
        return 1
    finally:
        for name in os.listdir(floor_dir):
            os.remove(os.path.join(floor_dir, name))
        os.rmdir(floor_dir)
    print(f"CPU, % of one core, medians of {args.runs} runs of {args.seconds:g} s:")
    width = max(16, *(len(name) + 2 for name in results))
    print(f"{'':{width}}{'renderer':>10}{'all Chromium':>14}{'main thread busy':>18}")
    for name, (renderer, everything, busy) in results.items():
        print(f"{name:{width}}{renderer:10.2f}{everything:14.2f}{busy:18.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
