#!/usr/bin/python3
"""Times the Python module against the C++ library on the same bytes, in the same process.

    /usr/bin/python3 bench/python/bench_python.py [--build build/release] [--repeats 7]

Needs a build tree configured with QUARN_PACKAGE_BUILD_PYTHON=ON, best the release preset:

    cmake --preset release -DQUARN_PACKAGE_BUILD_PYTHON=ON
    cmake --build build/release --target _quarn_package

Rows (the fastest of the repetitions, Python and C++ interleaved):
  read      Application.read of the `data` package (256 tiles, one 600 KiB segment each)
            against the C++ Application::read, the result freed in both.
  view      PackageView.open_file, then tile_image of every tile as numpy arrays, against
            the C++ MappedFile::open, PackageView::open and tile_image_into every tile's
            image in memory of its own.
  steps     Application.read of a package of 1200 profile plans of 200 steps (240,000
            steps, no blobs) against the C++ read; the steps become Python objects only
            when asked for, and `steps+all` reads every step's kernel after the read.
"""

import argparse
import gc
import os
import pathlib
import sys
import tempfile
import time

import numpy as np


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = pathlib.Path(__file__).resolve().parents[2]
    parser.add_argument("--build", default=root / "build" / "release", type=pathlib.Path)
    parser.add_argument("--repeats", default=7, type=int)
    return parser.parse_args()


def data_application(qp):
    """The `data` workload's shape: 256 tiles, one 600 KiB segment of random bytes each."""
    rng = np.random.default_rng(1)
    size = 600 << 10
    tiles = []
    for tile in range(256):
        segment = qp.Segment(address=0x4C000, memory_size=size, data=rng.integers(0, 256, size, dtype=np.uint8))
        tiles.append(qp.TileImage(physical_tile=tile, entry_point=0x4C000, segments=[segment]))
    return qp.Application(tiles=tiles)


def steps_application(qp):
    """1200 tiles of one small segment, each with a plan of 200 steps."""
    kinds = list(qp.ProfileStepKind)
    tiles, plans = [], []
    for tile in range(1200):
        tiles.append(qp.TileImage(physical_tile=tile, segments=[qp.Segment(address=0x4C000, memory_size=8, data=b"12345678")]))
        steps = [
            qp.ProfileStep(
                local_index=i,
                phase=i // 10,
                operation=f"op.{i % 50}",
                kind=kinds[i % 4],
                kernel=f"kernel_{i % 17}",
                metadata=[qp.ProfileMetadata(name="reason", value="OperatorKernel")],
            )
            for i in range(200)
        ]
        plans.append(qp.TileProfilePlan(physical_tile=tile, steps=steps))
    return qp.Application(tiles=tiles, profile_tiles=plans)


def best(repeats, python_run, cpp_run):
    """Fastest Python and C++ times, the two interleaved so both see the same machine."""
    py_best, cpp_best = float("inf"), float("inf")
    for _ in range(repeats):
        gc.collect()
        start = time.perf_counter()
        python_run()
        py_best = min(py_best, time.perf_counter() - start)
        cpp_best = min(cpp_best, cpp_run())
    return py_best, cpp_best


def main():
    args = parse_args()
    sys.path.insert(0, str(args.build / "python"))
    import quarn_package as qp
    from quarn_package import _quarn_package as native

    rows = []
    package = data_application(qp).write()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "data.qpkg")
        with open(path, "wb") as file:
            file.write(package)

        def python_read():
            app = qp.Application.read(package)
            del app

        rows.append(("read", len(package), *best(args.repeats, python_read, lambda: native._bench_cpp_read(package, 1)), 1.1))

        def python_view():
            view = qp.PackageView.open_file(path)
            images = [view.tile_image(tile.physical_tile) for tile in view.tiles]
            del images, view

        rows.append(("view", len(package), *best(args.repeats, python_view, lambda: native._bench_cpp_view_images(path, 1)), 1.2))

    steps = steps_application(qp).write()

    def python_steps():
        app = qp.Application.read(steps)
        del app

    def python_all_steps():
        app = qp.Application.read(steps)
        kernels = [step.kernel for plan in app.profile_tiles for step in plan.steps]
        del kernels, app

    cpp = lambda: native._bench_cpp_read(steps, 1)
    rows.append(("steps", len(steps), *best(args.repeats, python_steps, cpp), None))
    rows.append(("steps+all", len(steps), *best(max(1, args.repeats // 2), python_all_steps, cpp), None))

    print(f"{'row':<10} {'MB':>7} {'python ms':>10} {'C++ ms':>10} {'ratio':>6}  goal")
    for name, size, py, cpp, goal in rows:
        verdict = "" if goal is None else f"<= {goal}x {'met' if py / cpp <= goal else 'MISSED'}"
        print(f"{name:<10} {size / 1e6:>7.1f} {py * 1e3:>10.2f} {cpp * 1e3:>10.2f} {py / cpp:>6.2f}  {verdict}")


if __name__ == "__main__":
    main()
