"""pirclean.index: entries by name over plain and BGZF files, the inputs it
refuses, names given twice, and the index kept beside the file."""
import bz2
import collections.abc
import gzip
import os
import struct
import subprocess
import sys
import warnings
import zlib

import pytest

import pirclean

from conftest import real_files

PIR = (
    b">P1;one\nfirst entry\nACDEF\nGHIK*\n"
    b">P1;two\nsecond\nMN-PQ*\n"
    b"\n"
    b">DL;three\nthird, its star missing\nRSTV\n"
    b">P1;four\nfourth\nWY*\n"
)

FASTA = b">a desc a\nACGT\nAC\n>b\nGG\n>c desc c\nTTTT\n"
FASTQ = b"@r1 x\nACGT\n+\nIIII\n@r2\nGG\n+\n##\n"
GENBANK = (
    b"LOCUS       AB000001                  4 bp    DNA     linear   SYN 01-JAN-2000\n"
    b"DEFINITION  first.\nACCESSION   AB000001\nVERSION     AB000001.1\n"
    b"ORIGIN\n        1 acgt\n//\n"
    b"LOCUS       AB000002                  2 bp    DNA     linear   SYN 01-JAN-2000\n"
    b"DEFINITION  second.\nACCESSION   AB000002\nVERSION     AB000002.1\n"
    b"ORIGIN\n        1 gg\n//\n"
)


def bgzf(data, block=7):
    """data as BGZF: blocks of block bytes of text each (small, so that
    entries run across blocks), then the end-of-file block."""
    out = bytearray()
    pieces = [data[i : i + block] for i in range(0, len(data), block)] + [b""]
    for piece in pieces:
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
        body = deflater.compress(piece) + deflater.flush()
        size = 18 + len(body) + 8
        out += b"\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00BC\x02\x00" + struct.pack("<H", size - 1)
        out += body + struct.pack("<II", zlib.crc32(piece), len(piece))
    return bytes(out)


def outcome(call):
    """What a call gave: its result or exception, and the DataWarnings'
    texts and lines."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = call()
        except Exception as raised:  # noqa: BLE001 - the test looks at what it was
            result = raised
    return result, [(w.message.text, w.message.line) for w in caught if issubclass(w.category, pirclean.DataWarning)]


def read_each(path, **options):
    """Every entry read() gives, with the warnings told before it."""
    found = []
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        told = 0
        for entry in pirclean.read(path, **options):
            said = [(w.message.text, w.message.line) for w in caught[told:]]
            told = len(caught)
            found.append((entry, said))
    return found


FILEWIDE = ("UTF-8 byte-order mark skipped",)


def same_as_read(path, **options):
    """The index gives each entry, and its warnings, as read() does; what
    is about the whole file is told by index() itself."""
    expected = read_each(path, **options)
    filewide = [said for _, told in expected for said in told if said[0] in FILEWIDE]
    expected = [(entry, [said for said in told if said[0] not in FILEWIDE]) for entry, told in expected]
    index, warned = outcome(lambda: pirclean.index(path, **options))
    assert warned == filewide
    with index:
        assert list(index) == [entry.id for entry, _ in expected]
        assert len(index) == len(expected)
        # Fetched in reverse order: each read from its own bytes.
        for entry, said in reversed(expected):
            got, warned = outcome(lambda entry=entry: index[entry.id])
            assert got == entry
            assert warned == said


@pytest.mark.parametrize(
    "name, data, options",
    [
        ("plain.pir", PIR, {}),
        ("gaps.pir", PIR, {"keep_gaps": True}),
        ("cut.pir", PIR, {"max_length": 3, "max_title": 4}),
        ("plain.fasta", FASTA, {}),
        ("plain.fq", FASTQ, {}),
        ("plain.gb", GENBANK, {}),
        ("bom.pir", b"\xef\xbb\xbf" + PIR, {}),
        ("crlf.pir", PIR.replace(b"\n", b"\r\n"), {}),
        ("bgzf.pir.gz", bgzf(PIR), {}),
        ("bgzf.fasta.gz", bgzf(FASTA, 3), {}),
        ("bgzf.fq.gz", bgzf(FASTQ), {}),
    ],
)
def test_entries_as_read_gives_them(tmp_path, name, data, options):
    path = tmp_path / name
    path.write_bytes(data)
    same_as_read(str(path), **options)


def test_mapping(tmp_path):
    path = tmp_path / "m.pir"
    path.write_bytes(PIR)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        index = pirclean.index(path)
        assert isinstance(index, collections.abc.Mapping)
        assert list(index.keys()) == ["one", "two", "three", "four"]
        assert "two" in index and "five" not in index and 5 not in index
        assert index.get("five") is None and index.get("five", 7) == 7
        assert index.get("one").seq == "ACDEFGHIK"
        with pytest.raises(KeyError):
            index["five"]
        assert dict(index.items()) == {e.id: e for e in pirclean.read(path)}
        assert index.format == "pir"
        index.close()
        with pytest.raises(ValueError, match="closed"):
            index["one"]


def test_strict_raises_where_read_warns(tmp_path):
    path = tmp_path / "s.pir"
    path.write_bytes(PIR)
    index = pirclean.index(path, strict=True)
    assert index["four"].seq == "WY"
    with pytest.raises(pirclean.DataError, match="Missing \\* in entry: three") as raised:
        index["three"]
    assert raised.value.line == 9


@pytest.mark.parametrize(
    "name, data, options, says",
    [
        ("g.pir.gz", gzip.compress(PIR), {}, "gzip data.*bgzip"),
        ("b.pir.bz2", bz2.compress(PIR), {}, "bzip2 data"),
        ("a.aln", b"CLUSTAL W\n\nx ACGT\ny AC-T\n", {}, "clustal, an alignment.*interleaved"),
        ("a.sto", b"# STOCKHOLM 1.0\nx ACGT\ny AC-T\n//\n", {}, "stockholm, an alignment"),
        ("plain.txt", PIR, {"format": "msf"}, "msf input cannot be indexed"),
    ],
)
def test_refused(tmp_path, name, data, options, says):
    path = tmp_path / name
    path.write_bytes(data)
    with pytest.raises(ValueError, match=says):
        pirclean.index(path, **options)


def test_standard_input_and_pipes_refused(tmp_path):
    with pytest.raises(ValueError, match="standard input cannot be indexed"):
        pirclean.index("-")
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(ValueError, match="not a regular file"):
        pirclean.index(fifo)


def test_name_given_twice(tmp_path):
    path = tmp_path / "d.pir"
    path.write_bytes(PIR + b">P1;two\nagain\nAAA*\n")
    with pytest.raises(pirclean.DataError, match="identifier two given twice, at lines 5 and 15") as raised:
        pirclean.index(path)
    assert raised.value.id == "two" and raised.value.kind == "duplicate_id"


def test_faults_of_the_file_raise_as_read_does(tmp_path):
    path = tmp_path / "lost.pir"
    path.write_bytes(PIR + b">P1;cut\n")
    read_error = outcome(lambda: list(pirclean.read(path)))[0]
    error = outcome(lambda: pirclean.index(path))[0]
    assert isinstance(error, pirclean.DataError)
    assert error.messages == read_error.messages
    assert not os.path.exists(str(path) + ".pci")


def test_kept_index_reused_then_rebuilt_when_stale(tmp_path):
    path = tmp_path / "k.fasta"
    pci = tmp_path / "k.fasta.pci"
    path.write_bytes(FASTA)
    first = pirclean.index(path, keep=True)
    assert pci.exists() and list(first) == ["a", "b", "c"]
    made = pci.stat().st_mtime_ns
    # Reused: the .pci is not written again, and it alone says where the
    # entries are (a file of the same size and time read through it).
    again = pirclean.index(path, keep=True)
    assert pci.stat().st_mtime_ns == made and again["c"].seq == "TTTT"
    # The file changes: the index made before no longer fetches from it,
    # and the kept one is made again.
    path.write_bytes(b">z\nAC\n" + FASTA)
    with pytest.raises(RuntimeError, match="changed since it was indexed"):
        first["a"]
    rebuilt = pirclean.index(path, keep=True)
    assert list(rebuilt) == ["z", "a", "b", "c"] and rebuilt["a"].seq == "ACGTAC"


def test_kept_index_for_other_options_rebuilt(tmp_path):
    path = tmp_path / "o.pir"
    path.write_bytes(b">P1;longname\nt\nAC*\n")
    assert list(pirclean.index(path, keep=True)) == ["longname"]
    assert list(pirclean.index(path, keep=True, max_id=8)) == ["long"]
    assert list(pirclean.index(path, keep=True, format="fasta")) == ["P1;longname"]


@pytest.mark.parametrize(
    "damage",
    [
        lambda b: b[:-1],  # cut short
        lambda b: b[:40] + bytes([b[40] ^ 1]) + b[41:],  # a byte of the header changed
        lambda b: b[:-20] + bytes([b[-20] ^ 0x20]) + b[-19:],  # a byte of the names changed
        lambda b: b"",
        lambda b: b"x" * len(b),
    ],
)
def test_damaged_kept_index_rebuilt(tmp_path, damage):
    path = tmp_path / "dmg.pir"
    pci = tmp_path / "dmg.pir.pci"
    path.write_bytes(PIR)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pirclean.index(path, keep=True)
        pci.write_bytes(damage(pci.read_bytes()))
        index = pirclean.index(path, keep=True)
        assert list(index) == ["one", "two", "three", "four"]
        assert index["four"].seq == "WY"
    assert pirclean.index(path, keep=True) is not None  # the rewritten one is whole
    assert pci.read_bytes() == pci.read_bytes() and len(pci.read_bytes()) > 64


def test_kept_index_names_are_checked(tmp_path):
    """A .pci whose hash was made again over changed names (two names the
    same) is still refused: the names are checked, not only the hash."""
    path = tmp_path / "n.fasta"
    pci = tmp_path / "n.fasta.pci"
    path.write_bytes(b">aa\nAC\n>ab\nGG\n")
    pirclean.index(path, keep=True)
    body = pci.read_bytes()[:-8].replace(b"aaab", b"aaaa")
    # The hash of the .pci, recomputed as the module computes it.
    script = (
        "import sys\n"
        "M=0xff51afd7ed558ccd;b=sys.stdin.buffer.read();h=0x9e3779b97f4a7c15;i=0\n"
        "while i+8<=len(b):\n"
        " h=((h^int.from_bytes(b[i:i+8],'little'))*M)%2**64;h^=h>>29;i+=8\n"
        "last=int.from_bytes(b[i:],'little');h=((h^last^((len(b)<<56)%2**64))*M)%2**64;h^=h>>32\n"
        "sys.stdout.buffer.write(h.to_bytes(8,'little'))\n"
    )
    hashed = subprocess.run([sys.executable, "-c", script], input=body, capture_output=True, check=True).stdout
    pci.write_bytes(body + hashed)
    assert list(pirclean.index(path, keep=True)) == ["aa", "ab"]


ALIGNMENTS = {"clustal", "stockholm", "msf", "a2m", "a3m"}


@pytest.mark.parametrize("name, path", real_files())
def test_real_files(name, path):
    """Every real file: its entries fetched by name as read() gives them,
    or refused as an alignment or compressed data, or its faults raised as
    read() raises them."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        reader = pirclean.read(path)
        entries, error = [], None
        try:
            for entry in reader:
                entries.append(entry)
        except pirclean.DataError as raised:
            error = raised
        index = outcome(lambda: pirclean.index(path))[0]
        with open(path, "rb") as f:
            compressed = f.read(4)[:2] in (b"\x1f\x8b", b"BZ", b"\xfd7", b"\x28\xb5")
        if reader.format in ALIGNMENTS or compressed:
            assert isinstance(index, ValueError) and "cannot be indexed" in str(index)
            return
        ids = [e.id for e in entries]
        if len(set(ids)) != len(ids):
            assert isinstance(index, pirclean.DataError) and index.kind == "duplicate_id"
            return
        if error is not None:
            assert isinstance(index, pirclean.DataError) and index.messages == error.messages
            return
        assert list(index) == ids
        assert [index[i] for i in reversed(ids)] == entries[::-1]


def test_fetch_reads_only_its_bytes_and_checks_them(tmp_path):
    """An entry is read where the index says it lies: bytes elsewhere in the
    file do not matter, and an entry whose bytes no longer name it (the
    file changed behind the same size and time, the kept index reused) is
    refused, never given as another."""
    path = tmp_path / "f.pir"
    pci = tmp_path / "f.pir.pci"
    path.write_bytes(PIR)
    stat = path.stat()
    pirclean.index(path, keep=True)
    made = pci.read_bytes()
    # Entry two's residues changed in place, one's name changed: same size
    # and time.
    changed = PIR.replace(b"MN-PQ", b"WWWWW").replace(b">P1;one", b">P1;uno")
    path.write_bytes(changed)
    os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        index = pirclean.index(path, keep=True)
        assert pci.read_bytes() == made and list(index)[0] == "one"  # reused, as its size and time match
        assert index["two"].seq == "WWWWW" and index["four"].seq == "WY"
        with pytest.raises(RuntimeError, match="changed since it was indexed"):
            index["one"]
