"""Type stubs of quarn_package: application packages, tile images and profile reports."""

import enum
import logging
import mmap
import os
from typing import Callable, ClassVar, Self, TypeAlias

import numpy
import numpy.typing
import pandas

# Anything with the buffer protocol; these are the usual ones.
_BufferLike: TypeAlias = bytes | bytearray | memoryview | mmap.mmap | numpy.ndarray
_Bytes: TypeAlias = numpy.typing.NDArray[numpy.uint8]

__all__: list[str]

class ProfileStepKind(enum.IntEnum):
    """What a tile does in one step; stored with these numbers."""

    Exchange = 0
    Compute = 1
    Synchronization = 2
    Idle = 3

class ExchangeActivityKind(enum.IntEnum):
    """One kind of exchange activity within a step."""

    Send = 0
    Receive = 1
    PartnerBusy = 2

class CapnpErrorKind(enum.IntEnum):
    """Why the Cap'n Proto wire layer refused a message or could not write one."""

    Truncated = 0
    SegmentTable = 1
    PointerOutOfBounds = 2
    WrongPointerKind = 3
    BadFarPointer = 4
    BadListElementSize = 5
    TextNotTerminated = 6
    NestingLimit = 7
    ReadBudget = 8
    TooLarge = 9
    SinkFailed = 10
    SourceFailed = 11

class LogLevel(enum.IntEnum):
    """Levels of the library's events, from the most severe to the most verbose."""

    Error = 0
    Warn = 1
    Info = 2
    Debug = 3
    Trace = 4

class PackageError(Exception):
    """A failure of a quarn_package operation; str() is the library's message."""

class CapnpError(PackageError):
    """The wire layer refused the bytes, or could not write them."""

    capnp_kind: CapnpErrorKind
    description: str

class IoError(PackageError):
    """The system failed to open or map a file."""

    errno: int
    strerror: str

class Utf8Error(PackageError):
    """A text that is not UTF-8."""

    valid_up_to: int
    error_len: int | None

class SchemaEnumError(PackageError):
    """An enumerant number the schema does not define."""

    value: int

class InvalidError(PackageError):
    """A broken rule of the library, with its fixed text."""

    message: str

def set_log_handler(
    handler: Callable[[LogLevel, str, dict[str, int | str]], object] | None, level: LogLevel = ...
) -> None:
    """Delivers the library's events up to `level` to handler(level, message, fields)."""

def log_to_logging(level: LogLevel = ..., logger: logging.Logger | None = ...) -> None:
    """Sends the library's events up to `level` to a logging.Logger."""

class SegmentView:
    """A segment of a PackageView, read in place."""

    @property
    def address(self) -> int: ...
    @property
    def memory_size(self) -> int: ...
    @property
    def flags(self) -> int: ...
    @property
    def data(self) -> _Bytes:
        """The segment's bytes where they lie (no copy), read-only."""

class TileView:
    """A tile of a PackageView, read in place."""

    @property
    def physical_tile(self) -> int: ...
    @property
    def entry_point(self) -> int: ...
    @property
    def command_address(self) -> int: ...
    @property
    def diagnostic_address(self) -> int: ...
    @property
    def segments(self) -> list[SegmentView]: ...

class PackageView:
    """An application package checked once, then read where it lies."""

    @staticmethod
    def open_file(path: str | os.PathLike[str]) -> PackageView:
        """Maps the package file at `path` and checks it."""
    @staticmethod
    def open(data: _BufferLike) -> PackageView:
        """Checks the package at the front of `data`."""
    @property
    def message_bytes(self) -> int: ...
    @property
    def compiler_version(self) -> str: ...
    @property
    def tiles(self) -> list[TileView]: ...
    def tile(self, tile: int) -> TileView: ...
    def load_base(self, tile: int) -> int: ...
    def image_size(self, tile: int) -> int: ...
    def tile_image(self, tile: int) -> _Bytes:
        """A tile's image as a read-only array of its own."""
    def tile_image_into(self, tile: int, out: bytearray | memoryview | numpy.ndarray) -> None:
        """Writes a tile's image into a writable C-contiguous uint8 array of its size."""
    def to_application(self) -> Application: ...
    def profile_report(self, output: _BufferLike, clock_hz: int) -> ProfileReport: ...

# Records: keyword construction with the library's defaults, == over every field, repr
# the library's debug text.

class Application:
    """The root record of a package."""

    _fields: ClassVar[tuple[str, ...]]
    compiler_version: str
    tiles: list[TileImage]
    inputs: list[Binding]
    outputs: list[Binding]
    weights: list[Binding]
    host_exchange: HostExchange
    entry_points: list[EntryPoint]
    device_config_writes: list[DeviceConfigWrite]
    profile_tiles: list[TileProfilePlan]
    debug_symbols: list[DebugSymbol]
    debug_regions: list[DebugRegion]
    def __init__(self, *, compiler_version: str = ..., tiles: list[TileImage] = ..., inputs: list[Binding] = ..., outputs: list[Binding] = ..., weights: list[Binding] = ..., host_exchange: HostExchange = ..., entry_points: list[EntryPoint] = ..., device_config_writes: list[DeviceConfigWrite] = ..., profile_tiles: list[TileProfilePlan] = ..., debug_symbols: list[DebugSymbol] = ..., debug_regions: list[DebugRegion] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...
    @staticmethod
    def read(data: _BufferLike) -> Application:
        """Reads the package at the front of `data` and validates it."""
    @staticmethod
    def read_file(path: str | os.PathLike[str]) -> Application:
        """Reads the package file at `path`."""
    def write(self) -> bytes:
        """Validates, then returns the package as bytes."""
    def validate(self) -> None:
        """Raises InvalidError naming the first broken rule."""
    def tile_image(self, tile: int) -> _Bytes:
        """The memory image of one physical tile, read-only."""
    def profile_report(self, output: _BufferLike, clock_hz: int) -> ProfileReport:
        """Pairs each planned step with its counters from a runtime output buffer."""

class Binding:
    """A named host-visible tensor."""

    _fields: ClassVar[tuple[str, ...]]
    name: str
    dtype: str
    shape: list[int]
    slices: list[RegionSlice]
    def __init__(self, *, name: str = ..., dtype: str = ..., shape: list[int] = ..., slices: list[RegionSlice] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class CycleSample:
    """One step of one tile with its two raw counter readings."""

    _fields: ClassVar[tuple[str, ...]]
    step: ProfileStep
    start_cycle: int
    end_cycle: int
    def __init__(self, *, step: ProfileStep = ..., start_cycle: int = ..., end_cycle: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class DebugRegion:
    """A named range of tile memory."""

    _fields: ClassVar[tuple[str, ...]]
    physical_tile: int
    address: int
    size: int
    name: str
    def __init__(self, *, physical_tile: int = ..., address: int = ..., size: int = ..., name: str = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class DebugSymbol:
    """A named address."""

    _fields: ClassVar[tuple[str, ...]]
    name: str
    address: int
    def __init__(self, *, name: str = ..., address: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class DeviceConfigWrite:
    """One device configuration register write."""

    _fields: ClassVar[tuple[str, ...]]
    offset: int
    value: int
    def __init__(self, *, offset: int = ..., value: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class EntryPoint:
    """A named way into the program."""

    _fields: ClassVar[tuple[str, ...]]
    name: str
    command: int
    external_syncs: int
    def __init__(self, *, name: str = ..., command: int = ..., external_syncs: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class HostCall:
    """One transfer between host and device."""

    _fields: ClassVar[tuple[str, ...]]
    name: str
    command: int
    phases: int
    inputs: list[HostSlice]
    outputs: list[HostSlice]
    invocations: int
    input_batch_ends: list[int]
    output_batch_ends: list[int]
    def __init__(self, *, name: str = ..., command: int = ..., phases: int = ..., inputs: list[HostSlice] = ..., outputs: list[HostSlice] = ..., invocations: int = ..., input_batch_ends: list[int] = ..., output_batch_ends: list[int] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class HostExchange:
    """The host exchange protocol."""

    _fields: ClassVar[tuple[str, ...]]
    startup_mark: int
    command_page: int
    command_offset: int
    pages: list[HostPage]
    attach_order: list[int]
    calls: list[HostCall]
    def __init__(self, *, startup_mark: int = ..., command_page: int = ..., command_offset: int = ..., pages: list[HostPage] = ..., attach_order: list[int] = ..., calls: list[HostCall] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class HostPage:
    """One page of host memory shared with the device."""

    _fields: ClassVar[tuple[str, ...]]
    index: int
    size: int
    def __init__(self, *, index: int = ..., size: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class HostSlice:
    """One piece of a host call in a host page."""

    _fields: ClassVar[tuple[str, ...]]
    page: int
    page_offset: int
    file_offset: int
    size: int
    def __init__(self, *, page: int = ..., page_offset: int = ..., file_offset: int = ..., size: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class ProfileExchangeActivity:
    """An exchange activity interval within a step."""

    _fields: ClassVar[tuple[str, ...]]
    kind: ExchangeActivityKind
    start_cycle: int
    end_cycle: int
    def __init__(self, *, kind: ExchangeActivityKind = ..., start_cycle: int = ..., end_cycle: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class ProfileMetadata:
    """A free-form name/value annotation of a step."""

    _fields: ClassVar[tuple[str, ...]]
    name: str
    value: str
    def __init__(self, *, name: str = ..., value: str = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class ProfileReport:
    """The result of one profiled run."""

    _fields: ClassVar[tuple[str, ...]]
    clock_hz: int
    tiles: list[TileProfile]
    def __init__(self, *, clock_hz: int = ..., tiles: list[TileProfile] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...
    @staticmethod
    def read(data: _BufferLike) -> ProfileReport:
        """Reads the profile file at the front of `data`."""
    @staticmethod
    def read_file(path: str | os.PathLike[str]) -> ProfileReport:
        """Reads the profile file at `path`."""
    def write(self) -> bytes:
        """The report as a profile file's bytes."""
    def to_pandas(self) -> pandas.DataFrame:
        """One row per sample: tile, index, kind, operation, kernel, phase, epoch,
        start_cycle, end_cycle, cycles (end - start modulo 2^32), seconds."""

class ProfileStep:
    """One planned program step of one tile."""

    _fields: ClassVar[tuple[str, ...]]
    local_index: int
    phase: int
    epoch: int
    operation: str
    kind: ProfileStepKind
    kernel: str
    metadata: list[ProfileMetadata]
    exchange_activities: list[ProfileExchangeActivity]
    exchange_event_cycles: int
    def __init__(self, *, local_index: int = ..., phase: int = ..., epoch: int = ..., operation: str = ..., kind: ProfileStepKind = ..., kernel: str = ..., metadata: list[ProfileMetadata] = ..., exchange_activities: list[ProfileExchangeActivity] = ..., exchange_event_cycles: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class RegionSlice:
    """One piece of a binding, placed in one tile's memory."""

    _fields: ClassVar[tuple[str, ...]]
    tile: int
    tile_address: int
    file_offset: int
    size: int
    def __init__(self, *, tile: int = ..., tile_address: int = ..., file_offset: int = ..., size: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class Segment:
    """One contiguous piece of tile memory; bytes past data up to memory_size are zero."""

    _fields: ClassVar[tuple[str, ...]]
    address: int
    memory_size: int
    @property
    def data(self) -> _Bytes: ...
    @data.setter
    def data(self, value: _BufferLike) -> None: ...
    flags: int
    def __init__(self, *, address: int = ..., memory_size: int = ..., data: _BufferLike = ..., flags: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class TileImage:
    """What is loaded into one tile."""

    _fields: ClassVar[tuple[str, ...]]
    physical_tile: int
    entry_point: int
    command_address: int
    diagnostic_address: int
    segments: list[Segment]
    def __init__(self, *, physical_tile: int = ..., entry_point: int = ..., command_address: int = ..., diagnostic_address: int = ..., segments: list[Segment] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class TileProfile:
    """The samples of one tile, in the order of its plan."""

    _fields: ClassVar[tuple[str, ...]]
    physical_tile: int
    samples: list[CycleSample]
    def __init__(self, *, physical_tile: int = ..., samples: list[CycleSample] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...

class TileProfilePlan:
    """The profiled steps of one tile."""

    _fields: ClassVar[tuple[str, ...]]
    physical_tile: int
    steps: list[ProfileStep]
    def __init__(self, *, physical_tile: int = ..., steps: list[ProfileStep] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Self: ...
    def __deepcopy__(self, memo: object) -> Self: ...
