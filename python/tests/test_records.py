"""Records: construction, defaults, debug text, equality, assignment and round trips."""

import copy
import gc
import mmap

import numpy as np
import pytest

import quarn_package as qp
from conftest import full_application, minimal_application


@pytest.mark.parametrize("make", [minimal_application, full_application])
@pytest.mark.parametrize(
    "as_buffer",
    [bytes, bytearray, memoryview, lambda b: np.frombuffer(b, dtype=np.uint8), lambda b: bytearray(b) + b"tail"],
    ids=["bytes", "bytearray", "memoryview", "numpy", "trailing-bytes"],
)
def test_worked_examples_round_trip_equal(make, as_buffer):
    app = make()
    written = app.write()
    read = qp.Application.read(as_buffer(written))
    assert read == app
    assert read.write() == written


def test_read_file_and_mmap(tmp_path):
    app = full_application()
    path = tmp_path / "app.qpkg"
    path.write_bytes(app.write())
    assert qp.Application.read_file(path) == app
    assert qp.Application.read_file(str(path)) == app
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert qp.Application.read(mapped) == app


def test_keyword_construction_keeps_the_library_defaults():
    assert qp.Application().compiler_version == "0.1.0"
    assert qp.Application().tiles == []
    step = qp.ProfileStep(phase=3)
    assert (step.local_index, step.phase, step.kind, step.kernel) == (0, 3, qp.ProfileStepKind.Exchange, "")
    assert step.kind is qp.ProfileStepKind.Exchange
    assert qp.Segment().data.tobytes() == b""
    with pytest.raises(TypeError, match="unexpected keyword argument 'adress'"):
        qp.Segment(adress=1)
    with pytest.raises(TypeError):
        qp.Segment(1)


def test_repr_is_the_debug_text():
    segment = minimal_application().tiles[0].segments[0]
    assert repr(segment) == "Segment{address: 311296, memory_size: 8, data: [1, 2, 3, 4], flags: 5}"
    metadata = qp.ProfileMetadata(name='a "q"\n', value="v")
    assert repr(metadata) == 'ProfileMetadata{name: "a \\"q\\"\\x0a", value: "v"}'
    assert repr(qp.ProfileExchangeActivity(kind=qp.ExchangeActivityKind.PartnerBusy)) == (
        "ProfileExchangeActivity{kind: ExchangeActivityKind::PartnerBusy, start_cycle: 0, end_cycle: 0}"
    )


def test_equality_sees_every_change():
    base = full_application()
    changes = [
        lambda a: setattr(a, "compiler_version", "2"),
        lambda a: setattr(a.tiles[0].segments[0], "data", b"\x01\x02\x03\x05"),
        lambda a: a.tiles[0].segments.append(qp.Segment()),
        lambda a: setattr(a.profile_tiles[0].steps[0], "kind", qp.ProfileStepKind.Idle),
        lambda a: a.host_exchange.calls[0].input_batch_ends.append(3),
        lambda a: setattr(a.debug_regions[0], "size", 9),
    ]
    for change in changes:
        app = qp.Application.read(base.write())
        assert app == base
        change(app)
        assert app != base
    assert base != 1
    with pytest.raises(TypeError):
        hash(base)


def test_changes_through_lists_reach_the_written_package():
    app = qp.Application.read(minimal_application().write())
    app.tiles[0].segments[0].data = bytearray(b"\x09" * 8)
    app.tiles.append(qp.TileImage(physical_tile=4, segments=[qp.Segment(address=0x4C000, memory_size=2)]))
    app.tiles[1].segments[0].flags = 7
    read = qp.Application.read(app.write())
    assert read.tiles[0].segments[0].data.tobytes() == b"\x09" * 8
    assert [t.physical_tile for t in read.tiles] == [0, 4]
    assert read.tiles[1].segments[0].flags == 7
    assert read.tile_image(4).tobytes() == b"\x00\x00"


@pytest.mark.parametrize(
    "record, field, value, error",
    [
        (qp.Segment, "address", -1, ValueError),
        (qp.Segment, "address", 2**32, ValueError),
        (qp.Segment, "address", "1", TypeError),
        (qp.Segment, "address", True, TypeError),
        (qp.RegionSlice, "size", 2**64, ValueError),
        (qp.Segment, "data", "text", TypeError),
        (qp.ProfileStep, "kind", 9, ValueError),
        (qp.ProfileStep, "operation", b"bytes", TypeError),
        (qp.Binding, "shape", [1, -2], ValueError),
        (qp.TileImage, "segments", [qp.TileImage()], TypeError),
        (qp.Application, "host_exchange", qp.HostPage(), TypeError),
    ],
)
def test_bad_assignments_fail_where_they_are_made(record, field, value, error):
    target = record()
    before = repr(target)
    with pytest.raises(error):
        setattr(target, field, value)
    with pytest.raises(error):
        record(**{field: value})
    assert repr(target) == before


def test_a_bad_element_appended_later_fails_at_the_boundary():
    app = minimal_application()
    app.tiles.append("not a tile")
    with pytest.raises(TypeError, match="expected a TileImage"):
        app.write()


def test_numbers_accept_int_likes_and_enums_are_int_enums():
    step = qp.ProfileStep(phase=np.uint32(4), kind=2)
    assert step.phase == 4 and step.kind is qp.ProfileStepKind.Synchronization
    assert [(k.name, int(k)) for k in qp.ExchangeActivityKind] == [("Send", 0), ("Receive", 1), ("PartnerBusy", 2)]
    assert qp.RegionSlice(size=2**64 - 1).size == 2**64 - 1


def test_segment_data_is_a_read_only_array_over_the_records_bytes():
    app = qp.Application.read(minimal_application().write())
    segment = app.tiles[0].segments[0]
    first, second = segment.data, segment.data
    assert first.dtype == np.uint8 and not first.flags.writeable
    assert first.ctypes.data == second.ctypes.data  # the same bytes, not copies
    with pytest.raises(ValueError):
        first[0] = 9
    segment.data = memoryview(b"\x07\x08")
    assert segment.data.tobytes() == b"\x07\x08" and first.tobytes() == b"\x01\x02\x03\x04"


def test_handed_out_parts_outlive_their_record_and_replaced_lists():
    app = qp.Application.read(full_application().write())
    data = app.tiles[0].segments[0].data
    segment = app.tiles[0].segments[0]
    steps = app.profile_tiles[0].steps
    app.tiles = []
    app.profile_tiles.clear()
    del app
    gc.collect()
    assert data.tobytes() == b"\x01\x02\x03\x04"
    assert segment.address == 0x4C000 and segment.data.tobytes() == b"\x01\x02\x03\x04"
    assert steps[0].metadata[0].value == "OperatorKernel"


def test_copies():
    app = full_application()
    twin = copy.deepcopy(app)
    assert twin == app
    twin.tiles[0].segments[0].flags = 1
    assert app.tiles[0].segments[0].flags == 5
    for original in (app, qp.Application.read(app.write())):
        shallow = copy.copy(original)
        shallow.compiler_version = "9"
        shallow.tiles[0].segments[0].flags = 2
        assert original.compiler_version == "0.1.0" and original.tiles[0].segments[0].flags == 2


def test_every_record_lists_its_fields_in_declaration_order():
    assert qp.Segment._fields == ("address", "memory_size", "data", "flags")
    for name in qp.__all__:
        cls = getattr(qp, name)
        for field in getattr(cls, "_fields", ()):
            assert getattr(cls, field).__doc__.startswith(field + ": ")
