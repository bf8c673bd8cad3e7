"""Every error class with its fields, on crafted inputs; str() is the library's message."""

import errno

import pytest

import quarn_package as qp
from conftest import minimal_application, worked_report


def patched(data, old, new):
    assert data.count(old) == 1 and len(old) == len(new)
    return data.replace(old, new)


def report_with_kind_number(number):
    """A written report whose first step has the kind `number`, found as the one byte that
    tells two reports apart which differ only in that kind."""
    first, second = worked_report(), worked_report()
    second.tiles[0].samples[0].step.kind = qp.ProfileStepKind.Idle
    a, b = first.write(), second.write()
    (where,) = [i for i in range(len(a)) if a[i] != b[i]]
    return a[:where] + bytes([number]) + a[where + 1 :]


def versioned_app():
    app = minimal_application()
    app.compiler_version = "abcd"
    return app.write()


CASES = [
    (
        "truncated",
        lambda: qp.Application.read(minimal_application().write()[:12]),
        qp.CapnpError,
        lambda e: e.capnp_kind is qp.CapnpErrorKind.Truncated and str(e) == "Cap'n Proto: " + e.description,
    ),
    (
        "bad sequence",
        lambda: qp.Application.read(patched(versioned_app(), b"abcd", b"ab\xffd")),
        qp.Utf8Error,
        lambda e: (e.valid_up_to, e.error_len) == (2, 1)
        and str(e) == "invalid UTF-8 after 2 valid bytes (bad sequence of 1 bytes)",
    ),
    (
        "text ends inside a sequence",
        lambda: qp.Application.read(patched(versioned_app(), b"abcd", b"abc\xe2")),
        qp.Utf8Error,
        lambda e: (e.valid_up_to, e.error_len) == (3, None)
        and str(e) == "invalid UTF-8 after 3 valid bytes (text ends inside a sequence)",
    ),
    (
        "unknown enumerant",
        lambda: qp.ProfileReport.read(report_with_kind_number(9)),
        qp.SchemaEnumError,
        lambda e: e.value == 9 and str(e) == "unknown enumerant 9",
    ),
    (
        "broken rule on write",
        lambda: qp.Application(
            tiles=minimal_application().tiles, device_config_writes=[qp.DeviceConfigWrite(offset=3)]
        ).write(),
        qp.InvalidError,
        lambda e: e.message == "unaligned or duplicate device configuration write" == str(e),
    ),
    (
        "broken rule on validate",
        lambda: qp.Application().validate(),
        qp.InvalidError,
        lambda e: str(e) == e.message == "application has no tiles",
    ),
    (
        "unknown tile",
        lambda: minimal_application().tile_image(7),
        qp.InvalidError,
        lambda e: e.message == "unknown tile 7",
    ),
    (
        "missing file",
        lambda: qp.Application.read_file("/nonexistent/quarn.qpkg"),
        qp.IoError,
        lambda e: e.errno == errno.ENOENT and str(e) == "I/O: " + e.strerror,
    ),
    (
        "missing profile file",
        lambda: qp.PackageView.open_file("/nonexistent/quarn.qpkg"),
        qp.IoError,
        lambda e: e.errno == errno.ENOENT,
    ),
]


@pytest.mark.parametrize("name, action, cls, check", CASES, ids=[c[0] for c in CASES])
def test_error_classes_and_their_fields(name, action, cls, check):
    with pytest.raises(cls) as caught:
        action()
    assert isinstance(caught.value, qp.PackageError)
    assert check(caught.value), (name, str(caught.value))


def test_the_enumerant_patch_is_the_kind():
    # The crafted byte really is the kind: writing a valid number there reads back as it.
    report = qp.ProfileReport.read(report_with_kind_number(int(qp.ProfileStepKind.Synchronization)))
    assert report.tiles[0].samples[0].step.kind is qp.ProfileStepKind.Synchronization


def test_not_a_buffer_is_a_type_error():
    with pytest.raises(TypeError):
        qp.Application.read("a str is not bytes")
