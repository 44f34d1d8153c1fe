"""The AT-SPI round trip benchmark's two halves (bench/atspi_latency.sh runs them):
    atspi_latency.py measure PID COUNT    COUNT requests to the program, each followed by one
                                          to the registry: "PROGRAM_MS REGISTRY_MS" a line
    atspi_latency.py report NAME FILE [BOUND]
                                          median, 90th percentile and worst of FILE's times,
                                          and the program's median over the registry's; with
                                          BOUND, status 1 when that ratio is above it
The requests alternate between the canvas's and the first slider's extents, after the tree
has been read once, as a screen reader reads it and then asks about the object in focus. The
registry's request (the desktop's extents, which the AT-SPI registry answers over the same
bus) is the baseline: the same bus, client and machine load, with no program loop to wait
for. A program whose loop keeps the toolkit from its requests (a blocking wait between
pictures) answers in tens of milliseconds, a hundred times the baseline or more."""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing"))
import atspi  # noqa: E402
import pyatspi  # noqa: E402


def measure(pid, count):
    app = atspi.find_application(pid)
    canvas = app.getChildAtIndex(0).getChildAtIndex(0)  # by place: older builds name no role
    targets = [canvas, atspi.find(app, "slider")]
    registry = pyatspi.Registry.getDesktop(0)
    atspi.describe(app)
    for i in range(count):
        program = atspi.round_trips(targets[i % 2], 1)[0]
        baseline = atspi.round_trips(registry, 1)[0]
        print(f"{program:.3f} {baseline:.3f}")


def summary(times):
    times = sorted(times)
    p90 = times[min(len(times) - 1, int(0.9 * len(times)))]
    return (f"median {statistics.median(times):.2f} ms, 90% {p90:.2f} ms, "
            f"worst {times[-1]:.2f} ms")


def report(name, path, bound):
    with open(path) as f:
        pairs = [tuple(float(x) for x in line.split()) for line in f if line.strip()]
    if not pairs:
        print(f"{name}: no requests measured", file=sys.stderr)
        return 1
    program = [p for p, _ in pairs]
    registry = [r for _, r in pairs]
    ratio = statistics.median(program) / statistics.median(registry)
    print(f"{name}: {len(pairs)} requests, {summary(program)}; the registry's "
          f"{summary(registry)}; median {ratio:.1f} x the registry's")
    if bound is not None and ratio > bound:
        print(f"{name}: the median request takes {ratio:.1f} x the registry's "
              f"(bound {bound:g} x)", file=sys.stderr)
        return 1
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "measure":
        measure(int(sys.argv[2]), int(sys.argv[3]))
        return 0
    if len(sys.argv) in (4, 5) and sys.argv[1] == "report":
        bound = float(sys.argv[4]) if len(sys.argv) == 5 else None
        return report(sys.argv[2], sys.argv[3], bound)
    print("usage: atspi_latency.py measure PID COUNT | report NAME FILE [BOUND]",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
