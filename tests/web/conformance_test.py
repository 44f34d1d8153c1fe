#!/usr/bin/python3
"""The toolkit contract's suite against the web toolkit, in the page in headless Chromium.

  conformance_test.py --page DIR

DIR holds polyhedra.html with the suite's program in the program's place (polyhedra_page in
app/web/page.cmake). The suite's output is printed as it comes; the exit status is the suite's,
or 1 with one line saying what failed when it did not run to its end (a missing browser or
driver is named).
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testing"))
import browser  # noqa: E402
from browser import Failure  # noqa: E402

# Runs before the page's scripts: the program's lines (console.log and console.error) kept
# for the runner to take.
KEEP_LINES = r"""
(() => {
  window.conformanceLines = [];
  for (const name of ["log", "error"]) {
    const original = console[name];
    console[name] = function (...args) {
      window.conformanceLines.push(args.join(" "));
      return original.apply(console, args);
    };
  }
})();
"""

TIMEOUT_S = 200


def run(page):
    with browser.serve(page) as server, browser.chromium(before_page=KEEP_LINES) as driver:
        driver.get(server.url)
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            lines, status, failure = driver.execute_script(
                "const f = document.querySelector('p.failure');"
                "return [window.conformanceLines.splice(0), window.conformanceStatus,"
                "        f ? f.textContent : null];")
            for line in lines:
                print(line, flush=True)
            if failure is not None:
                raise Failure(f"the page: {failure}")
            if status is not None:
                return status
            if time.monotonic() > deadline:
                raise Failure(f"the suite did not end within {TIMEOUT_S} s")
            time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    args = parser.parse_args()
    try:
        sys.exit(run(args.page))
    except Failure as failure:
        print(f"conformance_test: {failure}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
