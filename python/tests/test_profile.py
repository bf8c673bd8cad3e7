"""Profile reports: the demo's files through Python, and the pandas table."""

import math
import subprocess
import sys

import numpy as np

import quarn_package as qp
from conftest import worked_report


def test_demo_files_round_trip_byte_for_byte(demo_dir):
    package = (demo_dir / "example.qpkg").read_bytes()
    app = qp.Application.read_file(demo_dir / "example.qpkg")
    assert app.write() == package
    assert qp.Application.read(app.write()) == app
    assert qp.PackageView.open(package).to_application() == app

    profile = (demo_dir / "example.qprof").read_bytes()
    report = qp.ProfileReport.read_file(demo_dir / "example.qprof")
    assert report.write() == profile
    assert qp.ProfileReport.read(profile) == report

    output = (demo_dir / "runtime-output.bin").read_bytes()
    assert app.profile_report(output, report.clock_hz) == report
    assert qp.PackageView.open(package).profile_report(np.frombuffer(output, np.uint8), report.clock_hz) == report


def test_worked_report_round_trips():
    report = worked_report()
    assert qp.ProfileReport.read(report.write()) == report


def test_to_pandas_rows_and_wrapping_cycles():
    table = worked_report().to_pandas()
    assert list(table.columns) == [
        "tile", "index", "kind", "operation", "kernel", "phase", "epoch",
        "start_cycle", "end_cycle", "cycles", "seconds",
    ]
    assert list(table["kind"]) == ["Exchange", "Compute", "Synchronization", "Idle"]
    assert list(table["index"]) == [0, 1, 2, 3]
    assert set(table["tile"]) == {17}
    # Every counter wrapped: 4294967285 + i to 7 + i is 18 cycles.
    assert list(table["cycles"]) == [18] * 4
    assert table["seconds"].tolist() == [18 / 1.5e9] * 4
    assert table["start_cycle"][0] == 4294967285 and table["end_cycle"][0] == 7


def test_cycles_take_part_in_arithmetic_without_wrapping():
    report = worked_report()
    for sample, cycles in zip(report.tiles[0].samples, [10, 5, 0xFFFFFFF0, 0xFFFFFFF0]):
        sample.start_cycle, sample.end_cycle = 0, cycles
    table = report.to_pandas()
    assert table["cycles"].diff().tolist()[1] == -5
    assert (table["cycles"] - 7).tolist()[1] == -2
    assert table.groupby("kernel")["cycles"].sum().iloc[0] == 15 + 2 * 0xFFFFFFF0


def test_to_pandas_without_a_clock_has_no_seconds():
    report = worked_report()
    report.clock_hz = 0
    assert all(math.isnan(s) for s in report.to_pandas()["seconds"])
    assert len(qp.ProfileReport().to_pandas()) == 0


def test_the_kernel_that_took_most_cycles_on_the_demo(demo_dir):
    report = qp.ProfileReport.read_file(demo_dir / "example.qprof")
    # The README's lines:
    df = report.to_pandas()
    kernels = df[df.kernel != ""].groupby("kernel")["cycles"].sum().sort_values(ascending=False)
    top = kernels.index[0]
    tiles = sorted(df.loc[df.kernel == top, "tile"].unique())
    # The same answer without pandas.
    totals = {}
    for tile in report.tiles:
        for sample in tile.samples:
            if sample.step.kernel:
                cycles = (sample.end_cycle - sample.start_cycle) % 2**32
                totals[sample.step.kernel] = totals.get(sample.step.kernel, 0) + cycles
    expected = max(totals, key=totals.get)
    assert (top, kernels.iloc[0]) == (expected, totals[expected])
    assert tiles == sorted({t.physical_tile for t in report.tiles for s in t.samples if s.step.kernel == expected})


def test_pandas_is_imported_only_by_to_pandas():
    code = (
        "import sys, quarn_package as qp\n"
        "qp.ProfileReport.read(qp.ProfileReport().write())\n"
        "assert 'pandas' not in sys.modules\n"
        "qp.ProfileReport().to_pandas()\n"
        "assert 'pandas' in sys.modules\n"
    )
    subprocess.run([sys.executable, "-c", code], check=True)
