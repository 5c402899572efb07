"""pirclean: sequence entries read and written as the program pirclean does.

Every format and compressed input the program reads, with its rules, its
messages and its output bytes, from Python:

    import pirclean

    for e in pirclean.read("proteins.pir.gz"):
        print(e.id, e.title, e.type, len(e.seq))

    entries = list(pirclean.read("aln.sto", keep_gaps=True))
    pirclean.write(entries, "target.ali", modeller=True)

    with pirclean.index("pdb_95.pir", keep=True) as templates:
        print(templates["1abcA"].seq)

index(path, ...) maps each id of a plain or BGZF file to its Entry, read
from its own bytes when asked for. read(source, ...) yields Entry objects from a path, "-" (standard input) or
a binary file object; write(entries, target, ...) writes them to a path,
"-" (sys.stdout) or a binary file object. An Entry holds four str: id,
title, seq and type (the PIR type code).

Nothing is lost or changed in silence: a cut or a repair is a DataWarning
(with strict=True a DataError in place of the entry), an entry lost or
corrupt compressed data a DataError once every readable entry has been
yielded, and a file that cannot be read its OSError. The module prints
nothing itself.

formats lists the names read() takes for format=, outputs those write()
takes for to=; decoders the compressed formats this build reads.
"""
from ._pirclean import (
    DataError,
    DataWarning,
    Entry,
    Index,
    Reader,
    __version__,
    decoders,
    formats,
    index,
    outputs,
    read,
    write,
)
from collections.abc import Mapping as _Mapping

_Mapping.register(Index)

__all__ = ["read", "write", "index", "Entry", "Reader", "Index", "DataError", "DataWarning", "formats", "outputs", "decoders", "__version__"]
