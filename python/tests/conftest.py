"""Shared fixtures: the worked example records and the files `quarn-pkg demo` writes."""

import os
import pathlib
import subprocess

import pytest

import quarn_package as qp


def minimal_application():
    """One tile with one 8-byte segment holding 01 02 03 04; everything else default."""
    segment = qp.Segment(address=0x4C000, memory_size=8, data=b"\x01\x02\x03\x04", flags=5)
    tile = qp.TileImage(
        physical_tile=0,
        entry_point=0x4C000,
        command_address=0x4C100,
        diagnostic_address=0x4C200,
        segments=[segment],
    )
    return qp.Application(tiles=[tile])


def full_application():
    """The minimal application with one record of every kind."""
    app = minimal_application()
    step = qp.ProfileStep(
        local_index=0,
        phase=7,
        operation="operation.0",
        kind=qp.ProfileStepKind.Compute,
        kernel="kernel",
        metadata=[qp.ProfileMetadata(name="reason", value="OperatorKernel")],
        exchange_activities=[
            qp.ProfileExchangeActivity(kind=qp.ExchangeActivityKind.Receive, start_cycle=3, end_cycle=11),
            qp.ProfileExchangeActivity(kind=qp.ExchangeActivityKind.PartnerBusy, start_cycle=1, end_cycle=3),
        ],
        exchange_event_cycles=13,
    )
    app.profile_tiles.append(qp.TileProfilePlan(physical_tile=0, steps=[step]))
    app.device_config_writes.append(qp.DeviceConfigWrite(offset=0x4018, value=0xC000000D))
    app.debug_symbols.append(qp.DebugSymbol(name="kernel", address=0x4C000))
    app.debug_regions.append(
        qp.DebugRegion(physical_tile=0xFFFFFFFF, address=0x4C000, size=8, name="linked executable")
    )
    app.host_exchange = qp.HostExchange(
        startup_mark=1,
        pages=[qp.HostPage(index=0, size=4096), qp.HostPage(index=1, size=8192)],
        attach_order=[0, 1],
        calls=[
            qp.HostCall(
                name="batched",
                command=2,
                phases=4,
                inputs=[
                    qp.HostSlice(page=1, page_offset=0, file_offset=0, size=16),
                    qp.HostSlice(page=1, page_offset=4096, file_offset=16, size=16),
                ],
                outputs=[qp.HostSlice(page=1, page_offset=0, file_offset=0, size=32)],
                invocations=1,
                input_batch_ends=[2],
                output_batch_ends=[1],
            )
        ],
    )
    return app


def worked_report():
    """A report of one tile (17) whose four counters all wrap between start and end."""
    kinds = list(qp.ProfileStepKind)
    samples = []
    for i in range(4):
        step = qp.ProfileStep(
            local_index=i,
            phase=5,
            epoch=8,
            operation="accumulate",
            kind=kinds[i],
            kernel="gemm_f32_accumulate",
            metadata=[qp.ProfileMetadata(name="innerBlock", value="8")],
            exchange_event_cycles=9,
        )
        if i == 0:
            step.exchange_activities = [
                qp.ProfileExchangeActivity(kind=qp.ExchangeActivityKind.Send, start_cycle=2, end_cycle=6),
                qp.ProfileExchangeActivity(kind=qp.ExchangeActivityKind.PartnerBusy, start_cycle=6, end_cycle=8),
            ]
        samples.append(qp.CycleSample(step=step, start_cycle=4294967285 + i, end_cycle=7 + i))
    return qp.ProfileReport(clock_hz=1500000000, tiles=[qp.TileProfile(physical_tile=17, samples=samples)])


@pytest.fixture(scope="session")
def demo_dir(tmp_path_factory):
    """The folder of files that `quarn-pkg demo` writes (its package, runtime output and
    profile report)."""
    tool = os.environ.get("QUARN_PKG")
    if not tool:
        pytest.skip("QUARN_PKG (the quarn-pkg tool) is not given")
    temp = tmp_path_factory.mktemp("demo")
    subprocess.run([tool, "demo"], check=True, capture_output=True, env={**os.environ, "TMPDIR": str(temp)})
    (folder,) = [path for path in temp.iterdir() if path.is_dir()]
    return pathlib.Path(folder)
