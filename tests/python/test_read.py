"""pirclean.read: its sources, its faults, and readers side by side."""
import gzip
import io
import os
import random
import signal
import subprocess
import sys
import threading
import time
import warnings

import pytest

import pirclean
from conftest import collect

THREE = b">P1;one\nfirst title\nMKV LLA\nGG*\n>DL;two\nsecond\nACGT*\n>P1;three\nthird\nACD*\n"
THREE_ENTRIES = [
    pirclean.Entry("one", "first title", "MKVLLAGG"),
    pirclean.Entry("two", "second", "ACGT", "DL"),
    pirclean.Entry("three", "third", "ACD"),
]


def make_file(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def many_entries(count, length=300):
    """PIR text of count entries of length residues, numbered."""
    body = ("ACDEFGHIKLMNPQRSTVWY" * (length // 20 + 1))[:length]
    return b"".join(f">P1;e{i}\nentry {i}\n{body}*\n".encode() for i in range(count))


# ---------------------------------------------------------------------------
# Sources

def test_a_path_a_pathlike_a_file_object_and_bytesio_read_alike(tmp_path):
    path = make_file(tmp_path, "three.pir", THREE)
    assert list(pirclean.read(str(path))) == THREE_ENTRIES
    assert list(pirclean.read(path)) == THREE_ENTRIES
    with open(path, "rb") as handle:
        assert list(pirclean.read(handle)) == THREE_ENTRIES
        # A caller's file object is read, never closed.
        assert not handle.closed
    assert list(pirclean.read(io.BytesIO(THREE))) == THREE_ENTRIES


def test_an_object_with_read_only_is_read():
    class Reading:
        def __init__(self, data):
            self.data = data

        def read(self, size):
            piece, self.data = self.data[:7], self.data[7:]
            return piece

    assert list(pirclean.read(Reading(THREE))) == THREE_ENTRIES


def test_a_buffered_object_without_read1_is_read_with_readinto():
    # io.BufferedIOBase's readinto1 calls read1, which this one lacks.
    class Buffered(io.BufferedIOBase):
        def __init__(self, data):
            self.data = data

        def readable(self):
            return True

        def readinto(self, buffer):
            n = min(len(buffer), len(self.data), 7)
            buffer[:n], self.data = self.data[:n], self.data[n:]
            return n

    assert list(pirclean.read(Buffered(THREE))) == THREE_ENTRIES


@pytest.mark.parametrize("compress", [gzip.compress, pytest.param(None, id="zstd")])
def test_compressed_input_from_a_path_and_a_file_object(tmp_path, compress):
    if compress is None:
        if "zstd" not in pirclean.decoders:
            pytest.skip("this build reads no zstd")
        done = subprocess.run(["zstd", "-q", "-c"], input=THREE, capture_output=True, check=False)
        if done.returncode != 0:
            pytest.skip("no zstd program to compress with")
        packed = done.stdout
    else:
        packed = compress(THREE)
    path = make_file(tmp_path, "three.pir.gz", packed)
    assert list(pirclean.read(path)) == THREE_ENTRIES
    with open(path, "rb") as handle:
        assert list(pirclean.read(handle)) == THREE_ENTRIES
    assert list(pirclean.read(io.BytesIO(packed))) == THREE_ENTRIES


def test_standard_input_is_descriptor_zero(tmp_path):
    script = "import pirclean; print([e.id for e in pirclean.read('-')])"
    done = subprocess.run([sys.executable, "-c", script], input=gzip.compress(THREE), capture_output=True,
                          check=True, env=os.environ)
    assert done.stdout == b"['one', 'two', 'three']\n"


def test_the_name_of_a_file_object_serves_the_a3m_rule(tmp_path):
    # With the gaps kept, A3M leaves out its insertions (lower case letters
    # and "."), which FASTA keeps.
    data = b">q\nACD-EF\n>h\nAcD-.EF\n"
    path = make_file(tmp_path, "hits.a3m", data)
    with open(path, "rb") as handle:
        named = pirclean.read(handle, keep_gaps=True)
        as_named = list(named)
    unnamed = pirclean.read(io.BytesIO(data), keep_gaps=True)
    as_unnamed = list(unnamed)
    as_told = list(pirclean.read(io.BytesIO(data), keep_gaps=True, format="a3m"))
    assert (named.format, unnamed.format) == ("a3m", "fasta")
    assert as_named == as_told == list(pirclean.read(path, keep_gaps=True))
    assert [e.seq for e in as_named] == ["ACD-EF", "AD-EF"]
    assert [e.seq for e in as_unnamed] == ["ACD-EF", "AcD-.EF"]


def test_entries_larger_than_a_batch_come_whole_and_in_order(tmp_path):
    sizes = [10, 300_000, 10, 3_000_000, 10, 10]
    data = b"".join(b">P1;e%d\nt\n%s*\n" % (i, b"ACDEFGHIKL" * (size // 10)) for i, size in enumerate(sizes))
    path = make_file(tmp_path, "large.pir", data)
    for source in (path, io.BytesIO(data)):
        entries = list(pirclean.read(source))
        assert [len(e.seq) for e in entries] == sizes
        assert [e.id for e in entries] == [f"e{i}" for i in range(len(sizes))]
        assert all(e.seq == "ACDEFGHIKL" * (len(e.seq) // 10) for e in entries)


def test_non_utf8_titles_and_identifiers_round_trip(tmp_path):
    data = b">P1;id\xe9\xff\ntitle \xc3\x28 caf\xc3\xa9 \x80\nACD*\n"
    path = make_file(tmp_path, "latin.pir", data)
    entries = list(pirclean.read(path))
    assert entries[0].id == "id\udce9\udcff"
    assert entries[0].title == "title \udcc3( café \udc80"
    out = io.BytesIO()
    pirclean.write(entries, out)
    assert out.getvalue() == data


def test_format_and_limits_are_checked():
    with pytest.raises(ValueError, match="format must be one of"):
        pirclean.read(io.BytesIO(THREE), format="nbrf")
    for name in ("max_length", "max_title", "max_id"):
        with pytest.raises(ValueError, match=name):
            pirclean.read(io.BytesIO(THREE), **{name: 0})
        with pytest.raises(TypeError, match=name):
            pirclean.read(io.BytesIO(THREE), **{name: "5"})
    with pytest.raises(TypeError, match="binary"):
        pirclean.read(io.StringIO(THREE.decode()))
    with pytest.raises(TypeError, match="path"):
        pirclean.read(42)


def test_the_reader_tells_its_format_and_name(tmp_path):
    path = make_file(tmp_path, "three.fa", b">a x\nAC\n>b\nGT\n")
    reader = pirclean.read(path)
    assert reader.name == str(path)
    entries = list(reader)
    assert reader.format == "fasta" and reader.closed
    assert [e.id for e in entries] == ["a", "b"]


# ---------------------------------------------------------------------------
# Faults: (input, options, entries yielded, warning texts, DataError texts)

FAULTS = [
    pytest.param(b">P1;a\ntitle\nACDEFGH*\n>P1;b\nt\nAC*\n", {"max_length": 3}, ["a", "b"],
                 ["Sequence Truncated to: 3"], None, id="body_cut"),
    pytest.param(b">P1;a\nlong title\nAC*\n", {"max_title": 4}, ["a"], ["Title truncated: a"], None, id="title_cut"),
    pytest.param(b">P1;abcdefgh\nt\nAC*\n", {"max_id": 6}, ["ab"], ["Identifier truncated: ab"], None, id="id_cut"),
    pytest.param(b">P1;a\nt\nAC\n>P1;b\nt\nGT*\n", {}, ["a", "b"], ["Missing * in entry: a"], None, id="missing_star"),
    pytest.param(b">P1;a\nt\nAC*\n>P1;b\n", {}, ["a"], [], ["End of file before title found"], id="entry_lost"),
    pytest.param(b"no entries here\n", {}, [], [], ["no sequence entries found"], id="no_entries"),
    pytest.param(b"LOCUS       g 5 bp DNA\nORIGIN\n        1 acg\n//\n", {}, ["g"],
                 ["Sequence length 3 differs from the 5 declared: g"], None, id="length_differs"),
    pytest.param(b"LOCUS       g 3 bp DNA\nORIGIN\n        1 acg\n//\n>a\nAC\n", {}, ["g"], [],
                 ["2 lines that are not GenBank records skipped after entry g"], id="skipped_lines"),
    pytest.param(b"\n  \n", {}, [], [], None, id="blank_input_is_no_fault"),
    pytest.param(b">s\nACGT\x01AC\x80GT\x00A\n>t\nAC(GT)-.12\n", {"format": "fasta"}, ["s", "t"],
                 ["3 unexpected bytes dropped from entry: s"], None, id="stray_bytes"),
]


@pytest.mark.parametrize("data,options,ids,warned,errors", FAULTS)
def test_faults_without_strict(data, options, ids, warned, errors):
    outcome = collect(io.BytesIO(data), **options)
    assert [e.id for e in outcome.entries] == ids
    assert [w.text for w in outcome.warned] == warned
    if errors is None:
        assert outcome.error is None
    else:
        assert isinstance(outcome.error, pirclean.DataError) and isinstance(outcome.error, ValueError)
        assert [text for _, _, text in outcome.error.messages] == errors
        assert str(outcome.error).startswith("<_io.BytesIO object>:")


@pytest.mark.parametrize("data,options,ids,warned,errors", FAULTS)
def test_faults_with_strict(data, options, ids, warned, errors):
    outcome = collect(io.BytesIO(data), strict=True, **options)
    assert outcome.warned == []
    if warned:
        # The first message about an entry raises in its place: the
        # entries before it are yielded, it is not.
        assert isinstance(outcome.error, pirclean.DataError)
        assert outcome.error.text == warned[0]
        assert [e.id for e in outcome.entries] == ids[: len(outcome.entries)]
        assert len(outcome.entries) < len(ids)
    else:
        assert [e.id for e in outcome.entries] == ids
        assert (outcome.error is None) == (errors is None)


def test_a_warning_names_the_source_and_the_entry(tmp_path):
    path = make_file(tmp_path, "cut.pir", b">P1;a\ntitle\nACDEFGH*\n")
    with pytest.warns(pirclean.DataWarning) as caught:
        entries = list(pirclean.read(path, max_length=3))
    assert len(entries) == 1
    warning = caught[0].message
    assert isinstance(warning, UserWarning)
    assert (warning.source, warning.id, warning.kind) == (str(path), "a", "body_cut")
    assert str(warning) == f"{path}: Sequence Truncated to: 3 (entry a)"


def test_messages_name_the_line_where_their_entry_begins(tmp_path):
    # Lines of the decompressed text: r2 (line 6) is cut; the junk line 10
    # after it, r3 (lost for its short quality) and r4 (cut off) are told
    # at the end, the first of them at line 10.
    text = (b"@r1\nACGT\n+\nIIII\n\n@r2 too long\nACGTACGT\n+\nIIIIIIII\n"
            b"junk\n@r3\nAC\n+\nI\n@r4\nAC\n")
    path = make_file(tmp_path, "lines.fq.gz", gzip.compress(text))
    outcome = collect(path, max_length=4)
    assert [e.id for e in outcome.entries] == ["r1", "r2"]
    assert [(w.id, w.kind, w.line, w.lastline) for w in outcome.warned] == [("r2", "body_cut", 6, 6)]
    assert [(kind, id) for kind, id, _ in outcome.error.messages] == [
        ("skipped_lines", "r2"), ("malformed", "r3"), ("entry_cutoff", "r4")]
    assert (outcome.error.kind, outcome.error.line) == ("skipped_lines", 10)
    # No line for input without entries.
    empty = collect(io.BytesIO(b"no entries here\n")).error
    assert (empty.kind, empty.line, empty.lastline) == ("no_entries", None, None)


@pytest.mark.parametrize("limit", [1, 5, 100])
def test_a_body_cut_names_the_limit_the_caller_set(limit):
    body = b"ACDEFGHIKLMNPQRSTVWY" * 10
    outcome = collect(io.BytesIO(b">P1;a\nt\n" + body + b"*\n"), max_length=limit)
    assert [e.seq for e in outcome.entries] == [body[:limit].decode()]
    assert [w.text for w in outcome.warned] == [f"Sequence Truncated to: {limit}"]


def test_what_recognition_finds_is_told_with_its_line():
    # A byte-order mark and a format chosen where the first entry reads as
    # PIR and as FASTA: warnings with the first entry; NUL bytes: no entry,
    # a DataError at the NUL's line.
    outcome = collect(io.BytesIO(b"\xef\xbb\xbf>A\nKINASE\nMKV*\n"))
    assert [(e.id, e.title, e.seq) for e in outcome.entries] == [("A", "KINASE", "MKV")]
    assert [(w.id, w.kind, w.line) for w in outcome.warned] == [("A", "byte_order_mark", 1),
                                                                ("A", "format_doubt", 1)]
    assert outcome.warned[1].text == "read as PIR; the first entry reads as FASTA too (--from fasta)"
    assert outcome.error is None
    refused = collect(io.BytesIO(b"ab\n>x\n\0ACGT\n"))
    assert refused.entries == [] and refused.warned == []
    assert (refused.error.kind, refused.error.line) == ("not_sequence", 3)
    assert [e.seq for e in collect(io.BytesIO(b"ab\n>x\n\0ACGT\n"), format="fasta").entries] == ["ACGT"]


def test_warnings_made_errors_stop_the_reader():
    with warnings.catch_warnings():
        warnings.simplefilter("error", pirclean.DataWarning)
        reader = pirclean.read(io.BytesIO(b">P1;a\nt\nAC\n>P1;b\nt\nGT*\n"))
        with pytest.raises(pirclean.DataWarning):
            next(reader)
        assert reader.closed
        assert list(reader) == []


def test_every_entry_comes_before_the_error_of_the_end():
    data = many_entries(3000) + b">P1;lost\n"
    outcome = collect(io.BytesIO(data))
    assert len(outcome.entries) == 3000
    assert outcome.error.kind == "no_title" and outcome.error.id == "lost"


@pytest.mark.parametrize("damage", ["truncated", "corrupt"])
def test_damaged_compressed_data_is_a_data_error_after_the_entries(tmp_path, damage):
    packed = bytearray(gzip.compress(many_entries(2000)))
    if damage == "truncated":
        packed = packed[:-100]
    else:
        packed[len(packed) // 2] ^= 0xFF
    outcome = collect(make_file(tmp_path, "damaged.pir.gz", bytes(packed)))
    assert isinstance(outcome.error, pirclean.DataError)
    assert outcome.error.kind == "read_error"
    assert "gzip data" in outcome.error.text
    if damage == "truncated":
        # What came whole before the cut was yielded (a corrupt member is
        # only known corrupt at its end, by its checksum).
        whole = list(pirclean.read(io.BytesIO(many_entries(2000))))
        assert 0 < len(outcome.entries) < len(whole)
        assert outcome.entries == whole[: len(outcome.entries)]


def test_junk_after_compressed_data_comes_after_every_entry(tmp_path):
    packed = gzip.compress(many_entries(2000)) + b"junk after the data\n"
    outcome = collect(make_file(tmp_path, "junk.pir.gz", packed))
    assert outcome.entries == list(pirclean.read(io.BytesIO(many_entries(2000))))
    assert isinstance(outcome.error, pirclean.DataError)
    assert (outcome.error.kind, outcome.error.text) == ("read_error", "gzip data is followed by other data")


def test_a_missing_file_and_a_directory_raise_from_read(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        pirclean.read(tmp_path / "absent.pir")
    assert missing.value.filename == str(tmp_path / "absent.pir")
    with pytest.raises(IsADirectoryError) as folder:
        pirclean.read(tmp_path)
    assert folder.value.errno == 21


def test_a_read_error_is_its_oserror():
    # Reading /proc/self/mem at its start fails with EIO.
    with pytest.raises(OSError) as failed:
        list(pirclean.read("/proc/self/mem"))
    assert failed.value.errno == 5 and failed.value.filename == "/proc/self/mem"


def test_the_file_objects_own_exception_comes_after_the_entries_before_it():
    class Failing(io.RawIOBase):
        def __init__(self):
            self.calls = 0

        def readable(self):
            return True

        def readinto(self, buffer):
            self.calls += 1
            if self.calls > 1:
                raise ConnectionResetError("the peer went away")
            buffer[: len(THREE)] = THREE
            return len(THREE)

    reader = pirclean.read(Failing())
    got = []
    with pytest.raises(ConnectionResetError, match="went away"):
        for entry in reader:
            got.append(entry)
    assert got == THREE_ENTRIES


@pytest.mark.parametrize("buffering", [0, -1], ids=["raw", "buffered"])
def test_ctrl_c_in_a_file_objects_read_is_keyboardinterrupt_after_the_entries(buffering):
    # Two entries and the start of a third come down a pipe that then
    # stays open and silent: the file object's read waits until Ctrl-C
    # (SIGINT to this thread) ends it. A buffered file has read the two
    # entries already.
    readable, writable = os.pipe()
    os.write(writable, b">P1;one\nt\nAC*\n>P1;two\nt\nGG*\n>P1;three\n")
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    interrupt = threading.Timer(0.5, signal.pthread_kill, (threading.get_ident(), signal.SIGINT))
    got = []
    try:
        with os.fdopen(readable, "rb", buffering=buffering) as file:
            interrupt.start()
            with pytest.raises(KeyboardInterrupt):
                for entry in pirclean.read(file):
                    got.append(entry.id)
    finally:
        interrupt.join()
        signal.signal(signal.SIGINT, previous)
        os.close(writable)
    assert got == ["one", "two"]


def test_a_view_the_file_object_keeps_never_reaches_the_readers_memory():
    # A file object that keeps a slice of every buffer it is given. Once
    # the reader is closed and another has read other data, the slices
    # still hold what was read into them, and writing into them is safe.
    # Run in a process of its own, which a read or write of freed memory
    # may end (AddressSanitizer ends it, in the sanitized build).
    script = """
import io
import pirclean

class Keeping(io.RawIOBase):
    def __init__(self, data):
        self.data, self.kept, self.given = data, [], []
    def readable(self):
        return True
    def readinto(self, buffer):
        n = min(len(buffer), len(self.data), 70000)
        buffer[:n] = self.data[:n]
        self.kept.append(buffer[:n])
        self.given.append(self.data[:n])
        self.data = self.data[n:]
        return n

def entries(residues):
    return b"".join(b">P1;e%d\\nentry\\n%s*\\n" % (i, residues * 30) for i in range(2000))

source = Keeping(entries(b"ACDEFGHIKL"))
with pirclean.read(source) as reader:
    read = list(reader)
other = list(pirclean.read(Keeping(entries(b"MNPQRSTVWY"))))
intact = all(bytes(view) == given for view, given in zip(source.kept, source.given))
for view in source.kept:
    view[:] = b"X" * len(view)
print(len(read), len(other), intact)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, check=False)
    assert (done.returncode, done.stdout, done.stderr) == (0, "2000 2000 True\n", "")


def test_memory_exhausted_is_memoryerror(tmp_path):
    # A 96 MB entry read under an address space limit 48 MB above what the
    # process has.
    path = tmp_path / "huge.pir"
    with open(path, "wb") as out:
        out.write(b">P1;huge\nt\n")
        out.write(b"A" * (96 << 20))
        out.write(b"*\n")
    script = f"""
import resource, pirclean
reader = pirclean.read({str(path)!r})
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (48 << 20), resource.RLIM_INFINITY))
try:
    list(reader)
except MemoryError:
    print("MemoryError")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False, env=os.environ)
    assert done.stdout == b"MemoryError\n", done.stderr


# ---------------------------------------------------------------------------
# Readers side by side

def test_interleaved_readers_with_different_options_give_what_each_gives_alone(tmp_path):
    first = make_file(tmp_path, "first.pir", many_entries(500, 40) + b">P1;g\nt\nAC-.GT*\n")
    second = make_file(tmp_path, "second.fa", b"".join(b">s%d d\nAC-GT.AC\n" % i for i in range(700)))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", pirclean.DataWarning)
        alone_first = list(pirclean.read(first, max_length=7))
        alone_second = list(pirclean.read(second, keep_gaps=True))
        a = pirclean.read(first, max_length=7)
        b = pirclean.read(second, keep_gaps=True)
        got_a, got_b = [], []
        for entry_a, entry_b in zip(a, b):
            got_a.append(entry_a)
            got_b.append(entry_b)
        got_a += list(a)
        got_b += list(b)
    assert got_a == alone_first and got_b == alone_second
    assert got_b[0].seq == "AC-GT.AC" and got_a[0].seq == "ACDEFGH"


def test_four_threads_on_one_file(tmp_path):
    path = make_file(tmp_path, "many.pir", gzip.compress(many_entries(20000)))
    alone = list(pirclean.read(path))
    results = [None] * 4

    def read(slot):
        results[slot] = list(pirclean.read(path))

    threads = [threading.Thread(target=read, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == alone for result in results)
    assert len(alone) == 20000


def counts():
    return len(os.listdir("/proc/self/task")), len(os.listdir("/proc/self/fd"))


def back_within_a_second(before):
    deadline = time.monotonic() + 1
    while counts() != before and time.monotonic() < deadline:
        time.sleep(0.01)
    return counts()


@pytest.mark.parametrize("how", ["dropped", "closed", "with"])
def test_an_iterator_left_half_way_releases_its_thread_and_file(tmp_path, how):
    # Large enough for the source to read ahead on a thread of its own too.
    path = make_file(tmp_path, "many.pir", many_entries(30000))
    before = counts()
    reader = pirclean.read(path)
    if how == "with":
        with reader as entries:
            next(entries)
            assert counts()[0] > before[0]
    else:
        for _ in zip(range(1000), reader):
            pass
        if how == "closed":
            reader.close()
            reader.close()
        del reader
    assert back_within_a_second(before) == before


def test_an_iterator_blocked_on_a_pipe_is_released_at_once():
    before = counts()
    readable, writable = os.pipe()
    try:
        # The writer sends one entry and then nothing, never closing.
        os.write(writable, b">P1;first\nt\nAC*\n>P1;second\n")
        reader = pirclean.read(f"/dev/fd/{readable}")
        assert next(reader).id == "first"
        started = time.monotonic()
        reader.close()
        assert time.monotonic() - started < 1
        del reader
    finally:
        os.close(readable)
        os.close(writable)
    assert back_within_a_second(before) == before


def test_a_compressed_pipe_left_half_way_is_released():
    # Residues at random, so that half of the compressed data is more than
    # the decoder takes at a time; the writer never closes its end.
    generator = random.Random(5)
    text = b"".join(b">P1;e%d\nt\n%s*\n" % (i, "".join(generator.choices("ACDEFGHIKLMNPQRSTVWY", k=300)).encode())
                    for i in range(10000))
    packed = gzip.compress(text)
    before = counts()
    readable, writable = os.pipe()

    def send():
        try:
            os.write(writable, packed[: len(packed) // 2])
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=send)
    writer.start()
    try:
        reader = pirclean.read(f"/dev/fd/{readable}")
        assert next(reader).id == "e0"
        started = time.monotonic()
        del reader
        assert time.monotonic() - started < 1
    finally:
        os.close(readable)
        writer.join()
        os.close(writable)
    assert back_within_a_second(before) == before


def test_a_forked_child_neither_reads_nor_waits_for_the_parents_threads(tmp_path):
    path = make_file(tmp_path, "many.pir", many_entries(30000))
    reader = pirclean.read(path)
    next(reader)
    child = os.fork()
    if child == 0:
        code = 1
        try:
            next(reader)
        except RuntimeError:
            del reader  # would wait for ever for threads this process lacks
            code = 0
        os._exit(code)
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    assert len(list(reader)) == 29999


def test_one_reader_is_not_iterated_by_two_threads_at_once():
    readable, writable = os.pipe()
    try:
        reader = pirclean.read(f"/dev/fd/{readable}")
        waiting = threading.Thread(target=lambda: list(reader))
        waiting.start()
        time.sleep(0.2)
        with pytest.raises(ValueError, match="another thread"):
            next(reader)
    finally:
        os.close(writable)
        waiting.join()
        os.close(readable)
