"""pirclean.write: its targets, its options against the program's, and the
entries it refuses."""
import io
import os
import pathlib
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import warnings

import pytest

import pirclean
from conftest import run_program, written

ENTRIES = [
    pirclean.Entry("one", "first title", "MKVLLAGGACDEFGHIKLMN"),
    pirclean.Entry("two", "sequence:two:::::::0.00: 0.00", "AC-GT", "DL"),
    pirclean.Entry("three", "", "ACD", "N1"),
]
PIR = (b">P1;one\nfirst title\nMKVLLAGGACDEFGHIKLMN*\n>P1;two\nsequence:two:::::::0.00: 0.00\nAC-GT*\n"
       b">P1;three\n\nACD*\n")


def test_a_path_is_written_whole_and_replaces_what_was_there(tmp_path):
    target = tmp_path / "out.pir"
    target.write_bytes(b"old")
    assert pirclean.write(ENTRIES, target) == 3
    assert target.read_bytes() == PIR
    assert os.listdir(tmp_path) == ["out.pir"]
    # As open(2) makes a file: the umask applies.
    assert target.stat().st_mode & 0o777 == 0o666 & ~current_umask()


def current_umask():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1], 8) for line in status if line.startswith("Umask:"))


def test_a_failed_write_leaves_the_path_as_it_was(tmp_path):
    target = tmp_path / "out.pir"
    target.write_bytes(b"old")
    bad = [*ENTRIES, pirclean.Entry("x y", "", "AC")]
    with pytest.raises(ValueError, match=r"entry 3 \(id 'x y'\).*a blank in its id"):
        pirclean.write(bad, target)
    assert target.read_bytes() == b"old"
    assert os.listdir(tmp_path) == ["out.pir"]
    with pytest.raises(FileNotFoundError) as missing:
        pirclean.write(ENTRIES, tmp_path / "no" / "such.pir")
    assert missing.value.filename == str(tmp_path / "no" / "such.pir")


def test_a_generator_that_raises_leaves_the_path_as_it_was(tmp_path):
    target = tmp_path / "out.pir"

    def entries():
        yield ENTRIES[0]
        raise RuntimeError("the source broke")

    with pytest.raises(RuntimeError, match="broke"):
        pirclean.write(entries(), target)
    assert os.listdir(tmp_path) == []


needs_root = pytest.mark.skipif(os.geteuid() != 0, reason="needs root (devices, other owners, other users)")


def untouched():
    """Entries that record whether write took any of them."""
    taken = []

    def entries():
        taken.append(True)
        yield from ENTRIES
    return entries(), taken


@needs_root
def test_a_device_is_written_in_place(tmp_path):
    null = tmp_path / "null"
    os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    assert pirclean.write(ENTRIES, null) == 3
    assert stat.S_ISCHR(null.stat().st_mode) and null.stat().st_rdev == os.makedev(1, 3)
    assert os.listdir(tmp_path) == ["null"]


def test_a_fifo_is_written_in_place(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_bytes()), daemon=True)
    reader.start()
    assert pirclean.write(ENTRIES, fifo) == 3
    reader.join(10)
    assert got == [PIR] and stat.S_ISFIFO(os.lstat(fifo).st_mode)


def test_a_socket_takes_a_connection(tmp_path):
    path = tmp_path / "sock"
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    listener.listen(1)
    got = []

    def take():
        connection, _ = listener.accept()
        with connection:
            got.append(b"".join(iter(lambda: connection.recv(65536), b"")))
    reader = threading.Thread(target=take, daemon=True)
    reader.start()
    assert pirclean.write(ENTRIES, path) == 3
    reader.join(10)
    listener.close()
    assert got == [PIR]


def test_a_symbolic_link_is_followed_and_stays(tmp_path):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "real").write_bytes(b"old")
    os.symlink("sub/real", tmp_path / "link")
    os.symlink("sub/absent", tmp_path / "dangling")
    for link, file in [("link", "sub/real"), ("dangling", "sub/absent")]:
        assert pirclean.write(ENTRIES, tmp_path / link) == 3
        assert os.path.islink(tmp_path / link) and (tmp_path / file).read_bytes() == PIR
    assert sorted(os.listdir(tmp_path / "sub")) == ["absent", "real"]


@needs_root
@pytest.mark.parametrize("mode,owner,group", [(0o600, 0, 0), (0o640, 1234, 2345), (0o444, 4321, 0)])
def test_a_replaced_file_keeps_its_mode_owner_and_group(tmp_path, mode, owner, group):
    target = tmp_path / "out.pir"
    target.write_bytes(b"old")
    os.chown(target, owner, group)
    os.chmod(target, mode)
    assert pirclean.write(ENTRIES, target) == 3
    status = target.stat()
    assert (status.st_mode & 0o7777, status.st_uid, status.st_gid) == (mode, owner, group)
    assert target.read_bytes() == PIR


def test_hard_links_stay(tmp_path):
    one, two = tmp_path / "one", tmp_path / "two"
    one.write_bytes(b"old text, longer than nothing")
    os.link(one, two)
    assert pirclean.write(ENTRIES, two) == 3
    assert os.path.samefile(one, two) and one.read_bytes() == PIR
    bad = [*ENTRIES, pirclean.Entry("x y", "", "AC")]
    with pytest.raises(ValueError):
        pirclean.write(bad, one)
    assert two.read_bytes() == PIR and sorted(os.listdir(tmp_path)) == ["one", "two"]


def test_a_folder_is_refused_before_any_entry_is_taken(tmp_path):
    entries, taken = untouched()
    with pytest.raises(IsADirectoryError) as refused:
        pirclean.write(entries, tmp_path)
    assert refused.value.filename == str(tmp_path) and taken == []


def test_a_name_too_long_for_the_suffix_is_written(tmp_path):
    for length in (249, 255):
        target = tmp_path / ("n" * length)
        target.write_bytes(b"old")
        assert pirclean.write(ENTRIES, target) == 3
        assert target.read_bytes() == PIR and os.listdir(tmp_path) == [target.name]
        target.unlink()


@needs_root
def test_a_file_in_a_folder_that_takes_no_new_file():
    # pytest's own folders are root's alone: another user needs one of its own.
    with tempfile.TemporaryDirectory() as top:
        os.chmod(top, 0o755)
        folder = pathlib.Path(top) / "locked"
        folder.mkdir()
        target = folder / "out.pir"
        target.write_bytes(b"old")
        os.chown(target, 65534, 65534)
        os.chmod(folder, 0o555)
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.setgid(65534)
                os.setuid(65534)
                pirclean.write(ENTRIES, target)
                try:
                    pirclean.write(ENTRIES, folder / "new.pir")
                except PermissionError:
                    status = 0
            finally:
                os._exit(status)
        _, status = os.waitpid(child, 0)
        assert os.waitstatus_to_exitcode(status) == 0
        assert target.read_bytes() == PIR and os.listdir(folder) == ["out.pir"]
        assert target.stat().st_uid == 65534


def test_a_file_object_is_written_and_left_open():
    out = io.BytesIO()
    assert pirclean.write(iter(ENTRIES), out) == 3
    assert out.getvalue() == PIR and not out.closed

    class Trickle(io.RawIOBase):
        """Takes at most five bytes a call."""

        def __init__(self):
            self.taken = bytearray()

        def writable(self):
            return True

        def write(self, data):
            self.taken += bytes(data[:5])
            return min(len(data), 5)

    trickle = Trickle()
    pirclean.write(ENTRIES, trickle)
    assert bytes(trickle.taken) == PIR


def test_the_file_objects_exception_comes_through():
    class Full(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError) as failed:
        pirclean.write(ENTRIES, Full())
    assert failed.value.errno == 28


def test_standard_output_follows_what_was_printed():
    script = ("import pirclean; print('before'); "
              "pirclean.write([pirclean.Entry('a', 't', 'AC')], '-'); print('after')")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=True, env=os.environ)
    assert done.stdout == b"before\n>P1;a\nt\nAC*\nafter\n"


def test_a_disk_that_is_full_is_its_oserror(tmp_path):
    # A device like /dev/full, made here: never a system path.
    full_path = tmp_path / "full"
    try:
        os.mknod(full_path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    except PermissionError:
        pytest.skip("making a device needs root")
    with open(full_path, "wb", buffering=0) as full:
        with pytest.raises(OSError) as failed:
            pirclean.write(ENTRIES, full)
    assert failed.value.errno == 28


# (write options, the program's arguments)
OPTIONS = [
    pytest.param({}, [], id="defaults"),
    pytest.param({"to": "fasta"}, ["--to", "fasta"], id="fasta"),
    pytest.param({"to": "fasta", "width": 0}, ["--to", "fasta", "-w", "0"], id="fasta_one_line"),
    pytest.param({"width": 7}, ["-w", "7"], id="pir_width"),
    pytest.param({"keep_type": True}, ["--keep-type"], id="keep_type"),
    pytest.param({"type": "DC"}, ["--type", "DC"], id="type"),
    pytest.param({"modeller": True}, ["--modeller"], id="modeller"),
    pytest.param({"to": "fasta", "modeller": True, "width": 3}, ["--to", "fasta", "--modeller", "-w", "3"],
                 id="fasta_modeller"),
]


@pytest.mark.parametrize("options,args", OPTIONS)
def test_options_write_what_the_program_writes(program, options, args):
    text = PIR.replace(b">P1;two", b">DL;two").replace(b">P1;three", b">N1;three")
    expected, messages, status = run_program(program, ["--keep-gaps", *args], text)
    assert (messages, status) == ([], 0)
    assert written(list(pirclean.read(io.BytesIO(text), keep_gaps=True)), **options) == expected


# (entry, what the message says)
REFUSED = [
    pytest.param(pirclean.Entry("a\nb", "", "AC"), "a line break in its id", id="id_line_break"),
    pytest.param(pirclean.Entry("a b", "", "AC"), "a blank in its id", id="id_blank"),
    pytest.param(pirclean.Entry("a\0b", "", "AC"), "a NUL character in its id", id="id_nul"),
    pytest.param(pirclean.Entry("a\tb", "t", "ACD"), "a tab in its id", id="id_tab"),
    pytest.param(pirclean.Entry("a\vb", "t", "ACD"), "white space in its id", id="id_vertical_tab"),
    pytest.param(pirclean.Entry("a\rb", "t", "ACD"), "white space in its id", id="id_cr_inside"),
    pytest.param(pirclean.Entry("a\r", "", "AC"), "a carriage return at its end in its id", id="id_cr"),
    pytest.param(pirclean.Entry("a", "t\nu", "AC"), "a line break in its title", id="title_line_break"),
    pytest.param(pirclean.Entry("a", "t\r", "AC"), "a carriage return at its end in its title", id="title_cr"),
    pytest.param(pirclean.Entry("a", "t", "AC\nGT"), "a line break in its seq", id="seq_line_break"),
    pytest.param(pirclean.Entry("a", "t", "AC*"), r"a '\*' in its seq", id="seq_star"),
    pytest.param(pirclean.Entry("a", "t", ">AC"), "a '>' in its seq", id="seq_header_mark"),
    pytest.param(pirclean.Entry("a", "t", "A;C"), "a ';' in its seq", id="seq_comment_mark"),
    pytest.param(pirclean.Entry("a", "t", "A C"), "white space in its seq", id="seq_blank"),
    pytest.param(pirclean.Entry("a", "t", "ACDEFGHIKLMNPQRSTVWY\tAC"), "white space in its seq", id="seq_tab_past_16"),
    pytest.param(pirclean.Entry("a", "t", "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLM\0"), "a control character in its seq",
                 id="seq_nul_at_the_end"),
    pytest.param(pirclean.Entry("a", "t", "ACDEFGHIKLMNPQRSTVWYACDEFGHIK*LM"), r"a '\*' in its seq", id="seq_star_past_16"),
    pytest.param(pirclean.Entry("a", "t", "AC1DE"), "a digit in its seq", id="seq_digit"),
    pytest.param(pirclean.Entry("a", "t", "ACDEFGHIKLMNPQRSTVWYACDEFGH9"), "a digit in its seq", id="seq_digit_past_16"),
    pytest.param(pirclean.Entry("a", "t", "AC\u0394DE"), "a character that is not ASCII in its seq", id="seq_greek_letter"),
    pytest.param(pirclean.Entry("a", "t", "ACDEFGHIKLMNPQRSTVW\u00e9"), "a character that is not ASCII in its seq",
                 id="seq_accented_letter_past_16"),
    pytest.param(pirclean.Entry("a", "t", "AC(D)"), r"a '\(' in its seq", id="seq_parenthesis"),
    pytest.param(pirclean.Entry("a", "t", "AC~~GT"), "a '~' in its seq", id="seq_tilde"),
]


@pytest.mark.parametrize("entry,message", REFUSED)
def test_an_entry_that_would_not_read_back_is_refused_before_any_of_it_is_written(entry, message):
    out = io.BytesIO()
    with pytest.raises(ValueError, match=message) as refused:
        pirclean.write([ENTRIES[0], entry, ENTRIES[1]], out)
    assert "entry 1 " in str(refused.value)
    # The entries before it are written, nothing of it.
    assert out.getvalue() == written([ENTRIES[0]])


def test_what_the_program_can_write_is_not_refused():
    # A CR inside a title is read back as it is; so are bytes that are not
    # UTF-8, letters of either case and the gap marks keep_gaps keeps.
    entries = [pirclean.Entry("a|b", "x\ry \udcff", "AC-.GT/acgt"), pirclean.Entry("", "", "")]
    data = written(entries)
    assert data == b">P1;a|b\nx\ry \xff\nAC-.GT/acgt*\n>P1;\n\n*\n"
    assert list(pirclean.read(io.BytesIO(data), keep_gaps=True, format="pir")) == entries
    data = written(entries[:1], to="fasta")
    assert list(pirclean.read(io.BytesIO(data), keep_gaps=True, format="fasta")) == entries[:1]


def test_what_a_reader_made_is_written_as_the_program_writes_it(program):
    # A title line ending in two CRs keeps one: the program writes it so,
    # and an entry made or changed in Python is refused instead. (A NUL of
    # a title the reader drops, and says so; input that holds a NUL is
    # read only as a named format.)
    data = b">P1;a\ntitle\r\r\nAC*\n>P1;b\nnul\0rest\nGT*\n"
    expected, _, status = run_program(program, ["--from", "pir"], data)
    assert status == 0
    with pytest.warns(pirclean.DataWarning, match="1 unexpected byte dropped from entry: b"):
        entries = list(pirclean.read(io.BytesIO(data), format="pir"))
    assert written(entries) == expected
    assert entries[1].title == "nulrest"
    for entry, what in zip(entries[:1], ["a carriage return at its end"]):
        copy = pirclean.Entry(entry.id, entry.title, entry.seq, entry.type)
        with pytest.raises(ValueError, match=f"{what} in its title"):
            written([copy])
        entry.title = entry.title
        with pytest.raises(ValueError, match=f"{what} in its title"):
            written([entry])


def test_a_long_type_code_is_refused_where_it_would_be_written():
    entry = pirclean.Entry("a", "t", "AC", "PPP")
    assert written([entry]) == b">P1;a\nt\nAC*\n"
    with pytest.raises(ValueError, match="type"):
        written([entry], keep_type=True)


def test_options_are_checked():
    for options, error in [({"to": "genbank"}, ValueError), ({"width": -1}, ValueError), ({"width": 1.5}, ValueError),
                           ({"type": "P"}, ValueError), ({"type": "P;"}, ValueError), ({"type": "P "}, ValueError)]:
        with pytest.raises(error):
            pirclean.write(ENTRIES, io.BytesIO(), **options)
    with pytest.raises(TypeError, match="binary"):
        pirclean.write(ENTRIES, io.StringIO())
    with pytest.raises(TypeError, match="not a pirclean.Entry"):
        pirclean.write([("a", "t", "AC")], io.BytesIO())


def test_a_colon_of_the_identifier_is_written_as_an_underscore_in_the_modeller_line():
    # MODELLER's line separates its fields with ":": the code field holds none.
    out = io.BytesIO()
    entries = [pirclean.Entry("HLA:HLA00489", "t", "ACGT"), pirclean.Entry("plain", "t", "GG")]
    with pytest.warns(pirclean.DataWarning) as told:
        assert pirclean.write(entries, out, modeller=True) == 2
    assert out.getvalue() == (b">P1;HLA:HLA00489\nsequence:HLA_HLA00489:::::::0.00: 0.00\nACGT*\n"
                              b">P1;plain\nsequence:plain:::::::0.00: 0.00\nGG*\n")
    assert [str(w.message) for w in told] == ['":" written as "_" in the MODELLER line: HLA:HLA00489']


def test_the_modeller_warning_as_an_error_stops_the_writing():
    out = io.BytesIO()
    entries = [pirclean.Entry("a:b", "t", "AC"), pirclean.Entry("c", "t", "GG")]
    with warnings.catch_warnings():
        warnings.simplefilter("error", pirclean.DataWarning)
        with pytest.raises(pirclean.DataWarning):
            pirclean.write(entries, out, modeller=True)


def test_a_process_killed_while_writing_leaves_nothing_beside_the_target(tmp_path):
    # The entries come slowly: the new file is open when the signal ends
    # the interpreter, which runs no handler of the module's.
    target = tmp_path / "out.pir"
    target.write_bytes(b"old\n")
    script = ("import time, pirclean\n"
              "def entries():\n"
              "    for n in range(100000):\n"
              "        yield pirclean.Entry(f'e{n}', 't', 'ACGT' * 50)\n"
              "    print('writing', flush=True)\n"
              "    time.sleep(60)\n"
              "    yield pirclean.Entry('b', 't', 'GT')\n"
              f"pirclean.write(entries(), {str(target)!r})\n")
    for sig in (signal.SIGTERM, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
        child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, env=os.environ)
        assert child.stdout.readline() == b"writing\n"
        child.send_signal(sig)
        assert child.wait(timeout=30) == -sig
        child.stdout.close()
        assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pir"], sig
        assert target.read_bytes() == b"old\n"
