"""Type stubs of pirclean: sequence entries read and written as the program pirclean does."""
import os
from types import TracebackType
from typing import Any, Iterable, Iterator, Literal, Mapping, Optional, Protocol, Tuple, Type, Union

__version__: str
formats: Tuple[str, ...]
outputs: Tuple[str, ...]
decoders: Tuple[str, ...]

MessageKind = Literal["id_cut", "title_cut", "body_cut", "missing_star", "no_title", "zero_length", "read_error",
                      "entry_cutoff", "no_entries", "malformed", "byte_order_mark", "format_doubt",
                      "not_sequence", "stray_bytes", "modeller_code", "skipped_lines", "length_differs",
                      "duplicate_id"]

class _BinaryReadable(Protocol):
    def read(self, size: int, /) -> bytes: ...

class _BinaryWritable(Protocol):
    def write(self, data: bytes, /) -> Optional[int]: ...

class DataError(ValueError):
    """The data cannot be read whole: an entry lost, input without entries, corrupt or truncated compressed
    data, or (with strict=True) an entry cut or repaired."""
    source: str
    id: Optional[str]
    kind: MessageKind
    text: str
    line: Optional[int]
    lastline: Optional[int]
    messages: list[Tuple[MessageKind, Optional[str], str]]

class DataWarning(UserWarning):
    """An entry was cut or repaired and is still yielded."""
    source: str
    id: Optional[str]
    kind: MessageKind
    text: str
    line: Optional[int]
    lastline: Optional[int]

class Entry:
    """A sequence entry: four str attributes, id, title, seq and type (the two-character PIR type code),
    and qual, the quality of a FASTQ read (None for the other formats). len(entry) is the length of seq;
    entries compare equal when all five attributes are, and have no order."""
    id: str
    title: str
    seq: str
    type: str
    qual: Optional[str]
    def __init__(self, id: str, title: str, seq: str, type: str = "P1", qual: Optional[str] = None) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __len__(self) -> int: ...
    def __bool__(self) -> bool: ...
    __hash__: None  # type: ignore[assignment]
    def to_seqrecord(self) -> Any:
        """A Biopython SeqRecord of this entry (needs Biopython)."""
    @classmethod
    def from_seqrecord(cls, record: Any, /) -> "Entry":
        """An Entry from a Biopython SeqRecord."""

class Reader(Iterator[Entry]):
    """The iterator read() returns; its own context manager."""
    @property
    def format(self) -> Optional[str]: ...
    @property
    def name(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    def __iter__(self) -> "Reader": ...
    def __next__(self) -> Entry: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Reader": ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]: ...

def read(source: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", _BinaryReadable],
         format: str = "auto", keep_gaps: bool = False, max_length: Optional[int] = None,
         max_title: Optional[int] = None, max_id: Optional[int] = None, strict: bool = False) -> Reader:
    """Reads the sequence entries of source (a path, "-" for standard input, or a binary file object);
    format is one of pirclean.formats."""

class Index(Mapping[str, Entry]):
    """The read-only mapping index() returns: each id of the file, in file order, to its Entry, read from its own
    bytes when asked for; its own context manager (closing it closes the file)."""
    @property
    def format(self) -> str: ...
    @property
    def name(self) -> str: ...
    def __getitem__(self, key: str, /) -> Entry: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[str]: ...
    def __contains__(self, key: object, /) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Index": ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]: ...

def index(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"], format: str = "auto", *,
          keep_gaps: bool = False, max_length: Optional[int] = None, max_title: Optional[int] = None,
          max_id: Optional[int] = None, strict: bool = False, keep: bool = False) -> Index:
    """Indexes the entries of a plain or BGZF file by id, in one pass; keep=True keeps the index in PATH.pci.
    Other compressed data, standard input, pipes and alignments raise ValueError; an id given twice, DataError."""

def write(entries: Iterable[Entry], target: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", _BinaryWritable],
          to: str = "pir", width: Optional[int] = None, keep_type: bool = False,
          type: Optional[str] = None, modeller: bool = False, quality: Optional[str] = None) -> int:
    """Writes entries as the program pirclean writes them, in the format to (one of pirclean.outputs);
    returns how many were written."""
