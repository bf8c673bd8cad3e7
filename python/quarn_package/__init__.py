"""Application packages, tile images and profile reports of the Quarn accelerator.

Records (Application, TileImage, Segment, ...) are Python classes with the library's field
names; Application.read / read_file read a package, PackageView.open_file maps one and reads
it in place, and ProfileReport.to_pandas turns a profile into a table. Failures raise
PackageError or one of its subclasses.
"""

import logging as _logging

from ._quarn_package import (
    Application,
    Binding,
    CapnpError,
    CapnpErrorKind,
    CycleSample,
    DebugRegion,
    DebugSymbol,
    DeviceConfigWrite,
    EntryPoint,
    ExchangeActivityKind,
    HostCall,
    HostExchange,
    HostPage,
    HostSlice,
    InvalidError,
    IoError,
    LogLevel,
    PackageError,
    PackageView,
    ProfileExchangeActivity,
    ProfileMetadata,
    ProfileReport,
    ProfileStep,
    ProfileStepKind,
    RegionSlice,
    SchemaEnumError,
    Segment,
    SegmentView,
    TileImage,
    TileProfile,
    TileProfilePlan,
    TileView,
    Utf8Error,
    set_log_handler,
)

__all__ = [
    "Application",
    "Binding",
    "CapnpError",
    "CapnpErrorKind",
    "CycleSample",
    "DebugRegion",
    "DebugSymbol",
    "DeviceConfigWrite",
    "EntryPoint",
    "ExchangeActivityKind",
    "HostCall",
    "HostExchange",
    "HostPage",
    "HostSlice",
    "InvalidError",
    "IoError",
    "LogLevel",
    "PackageError",
    "PackageView",
    "ProfileExchangeActivity",
    "ProfileMetadata",
    "ProfileReport",
    "ProfileStep",
    "ProfileStepKind",
    "RegionSlice",
    "SchemaEnumError",
    "Segment",
    "SegmentView",
    "TileImage",
    "TileProfile",
    "TileProfilePlan",
    "TileView",
    "Utf8Error",
    "log_to_logging",
    "set_log_handler",
]

_LOGGING_LEVELS = {
    LogLevel.Error: _logging.ERROR,
    LogLevel.Warn: _logging.WARNING,
    LogLevel.Info: _logging.INFO,
    LogLevel.Debug: _logging.DEBUG,
    LogLevel.Trace: 5,
}


def log_to_logging(level=LogLevel.Info, logger=None):
    """Sends the library's events up to `level` to a logging.Logger (by default the one
    named "quarn_package"), each with its fields in the record's `quarn_fields`."""
    target = logger if logger is not None else _logging.getLogger("quarn_package")

    def handler(event_level, message, fields):
        text = message
        if fields:
            text += " " + " ".join(f"{name}={value}" for name, value in fields.items())
        target.log(_LOGGING_LEVELS[event_level], text, extra={"quarn_fields": fields})

    set_log_handler(handler, level)
