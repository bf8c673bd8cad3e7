"""PackageView: zero-copy arrays that outlive the view and the file; tile images."""

import gc
import mmap
import os

import numpy as np
import pytest

import quarn_package as qp
from conftest import full_application


def two_tile_application():
    app = full_application()
    app.tiles.append(
        qp.TileImage(
            physical_tile=5,
            segments=[
                qp.Segment(address=0x4C000, memory_size=16, data=bytes(range(1, 9))),
                qp.Segment(address=0x4C020, memory_size=4, data=b"\xaa\xbb"),
            ],
        )
    )
    return app


@pytest.fixture
def package_file(tmp_path):
    path = tmp_path / "two.qpkg"
    path.write_bytes(two_tile_application().write())
    return path


def test_view_agrees_with_the_records(package_file):
    view = qp.PackageView.open_file(package_file)
    app = qp.Application.read_file(package_file)
    assert view.to_application() == app
    assert view.compiler_version == app.compiler_version
    assert view.message_bytes == len(app.write())
    assert [t.physical_tile for t in view.tiles] == [0, 5]
    for tile_view, tile in zip(view.tiles, app.tiles):
        assert [s.data.tobytes() for s in tile_view.segments] == [s.data.tobytes() for s in tile.segments]
        assert [(s.address, s.memory_size, s.flags) for s in tile_view.segments] == [
            (s.address, s.memory_size, s.flags) for s in tile.segments
        ]
        image = view.tile_image(tile.physical_tile)
        assert not image.flags.writeable
        assert image.tobytes() == app.tile_image(tile.physical_tile).tobytes()
        assert len(image) == view.image_size(tile.physical_tile)
    assert view.load_base(5) == 0x4C000
    with pytest.raises(qp.InvalidError, match="unknown tile 9"):
        view.tile(9)


def test_arrays_outlive_the_view_and_the_file(package_file):
    view = qp.PackageView.open_file(package_file)
    data = view.tile(5).segments[0].data
    image = view.tile_image(5)
    tile = view.tiles[1]
    del view
    os.remove(package_file)
    gc.collect()
    assert data.tobytes() == bytes(range(1, 9))
    assert image.tobytes() == bytes(range(1, 9)) + bytes(24) + b"\xaa\xbb\x00\x00"
    assert tile.segments[1].data.tobytes() == b"\xaa\xbb"
    assert not data.flags.writeable


def test_a_mapped_buffer_cannot_be_closed_under_its_arrays(package_file):
    with open(package_file, "rb") as file:
        mapped = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)
    view = qp.PackageView.open(mapped)
    data = view.tile(5).segments[0].data
    del view
    with pytest.raises(BufferError):
        mapped.close()  # the array still reads the mapping in place
    assert data.tobytes() == bytes(range(1, 9))
    del data
    gc.collect()
    mapped.close()


def test_bytes_are_read_in_place_and_mutable_buffers_copied():
    written = two_tile_application().write()
    start = np.frombuffer(written, dtype=np.uint8).ctypes.data
    data = qp.PackageView.open(written).tile(5).segments[0].data
    assert start <= data.ctypes.data < start + len(written)  # no copy of bytes

    mutable = bytearray(written)
    view = qp.PackageView.open(mutable)
    mutable[:] = bytes(len(mutable))  # the view must not see this
    assert view.tile(5).segments[0].data.tobytes() == bytes(range(1, 9))
    assert view.to_application() == two_tile_application()


@pytest.mark.parametrize(
    "make_out, error",
    [
        (lambda n: np.zeros(n, dtype=np.uint8), None),
        (lambda n: bytearray(n), None),
        (lambda n: np.zeros(n + 1, dtype=np.uint8), qp.InvalidError),
        (lambda n: np.zeros(n, dtype=np.uint8)[:0], qp.InvalidError),
        (lambda n: np.zeros(n // 2, dtype=np.uint16), ValueError),
        (lambda n: np.zeros(2 * n, dtype=np.uint8)[::2], ValueError),
        (lambda n: bytes(n), ValueError),
        (lambda n: np.frombuffer(bytes(n), dtype=np.uint8), ValueError),
    ],
    ids=["numpy", "bytearray", "too-large", "empty", "uint16", "strided", "bytes", "read-only"],
)
def test_tile_image_into(package_file, make_out, error):
    view = qp.PackageView.open_file(package_file)
    out = make_out(view.image_size(5))
    if error is None:
        view.tile_image_into(5, out)
        assert bytes(out) == view.tile_image(5).tobytes()
    else:
        with pytest.raises(error):
            view.tile_image_into(5, out)


def test_open_refuses_what_read_refuses():
    written = two_tile_application().write()
    for bad in (written[:20], b""):
        with pytest.raises(qp.CapnpError):
            qp.PackageView.open(bad)
