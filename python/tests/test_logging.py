"""The library's events delivered to Python: a handler, and a bridge to logging."""

import logging
import sys
import threading

import pytest

import quarn_package as qp
from conftest import minimal_application


@pytest.fixture(autouse=True)
def no_handler_after():
    yield
    qp.set_log_handler(None)


@pytest.mark.parametrize("as_buffer", [bytes, bytearray], ids=["without-gil", "with-gil"])
def test_events_reach_the_handler_up_to_its_level(as_buffer):
    written = as_buffer(minimal_application().write())
    events = []
    qp.set_log_handler(lambda level, message, fields: events.append((level, message, fields)))
    qp.Application.read(written)
    assert [m for _, m, _ in events] == ["reading application package", "application package read"]
    assert all(level is qp.LogLevel.Info for level, _, _ in events)
    assert all(isinstance(fields, dict) for _, _, fields in events)

    events.clear()
    qp.set_log_handler(lambda *event: events.append(event), qp.LogLevel.Trace)
    minimal_application().tile_image(0)
    assert [m for _, m, _ in events] == ["reconstructing tile image"]

    events.clear()
    qp.set_log_handler(lambda *event: events.append(event), qp.LogLevel.Error)
    qp.Application.read(written)
    qp.set_log_handler(None)
    qp.Application.read(written)
    assert events == []


def test_a_raising_handler_cannot_break_the_call(monkeypatch):
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)

    def handler(level, message, fields):
        raise RuntimeError("handler failed")

    written = minimal_application().write()
    qp.set_log_handler(handler)
    assert qp.Application.read(written) == minimal_application()
    assert len(unraisable) == 2 and isinstance(unraisable[0].exc_value, RuntimeError)


def test_events_from_other_threads_while_the_gil_is_released():
    written = minimal_application().write()
    seen = []
    qp.set_log_handler(lambda level, message, fields: seen.append(threading.get_ident()))
    threads = [threading.Thread(target=lambda: [qp.Application.read(written) for _ in range(50)]) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(seen) == 4 * 50 * 2


def test_bridge_to_logging(caplog):
    caplog.set_level(logging.INFO, logger="quarn_package")
    written = minimal_application().write()
    qp.log_to_logging()
    qp.Application.read(written)
    assert [r.getMessage() for r in caplog.records] == [
        "reading application package",
        "application package read tiles=1 compiler=0.1.0",
    ]
    assert caplog.records[-1].name == "quarn_package" and caplog.records[-1].levelno == logging.INFO
    assert caplog.records[-1].quarn_fields == {"tiles": 1, "compiler": "0.1.0"}
    with pytest.raises(TypeError):
        qp.set_log_handler(42)
