"""The AT-SPI round trip benchmark's two halves (bench/atspi_latency.sh runs them):
    atspi_latency.py measure PID COUNT    COUNT requests to the program, one time in ms a line
    atspi_latency.py report NAME FILE     median, 90th percentile and worst of FILE's times
The requests alternate between the canvas's and the first slider's extents, after the tree
has been read once, as a screen reader reads it and then asks about the object in focus."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
import atspi  # noqa: E402


def measure(pid, count):
    app = atspi.find_application(pid)
    canvas = app.getChildAtIndex(0).getChildAtIndex(0)  # by place: older builds name no role
    targets = [canvas, atspi.find(app, "slider")]
    atspi.describe(app)
    for i in range(count):
        print(f"{atspi.round_trips(targets[i % 2], 1)[0]:.3f}")


def report(name, path):
    with open(path) as f:
        times = sorted(float(line) for line in f if line.strip())
    if not times:
        print(f"{name}: no requests measured", file=sys.stderr)
        return 1
    p90 = times[min(len(times) - 1, int(0.9 * len(times)))]
    print(f"{name}: {len(times)} requests, median {statistics.median(times):.1f} ms, "
          f"90% {p90:.1f} ms, worst {times[-1]:.1f} ms")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "measure":
        measure(int(sys.argv[2]), int(sys.argv[3]))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "report":
        return report(sys.argv[2], sys.argv[3])
    print("usage: atspi_latency.py measure PID COUNT | report NAME FILE", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
