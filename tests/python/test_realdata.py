"""Every real file in ../shared/realdata*: the entries the module reads,
written by the module, are the program's output byte for byte under each
set of options, with the same messages; where Biopython reads a file, the
identifiers and sequences agree with it (as the program's peers check has
them, with its named exceptions). Skipped where the files are absent."""
import io
import re
import sys
import warnings

import pytest

import pirclean
from conftest import ROOT, collect, real_files, run_program, written

FILES = real_files()

# (read options, write options, the program's arguments)
OPTION_SETS = [
    pytest.param({}, {}, [], id="defaults"),
    pytest.param({"keep_gaps": True}, {}, ["--keep-gaps"], id="keep_gaps"),
    pytest.param({}, {"to": "fasta", "width": 0}, ["--to", "fasta", "-w", "0"], id="fasta_one_line"),
    pytest.param({}, {"modeller": True, "keep_type": True}, ["--modeller", "--keep-type"], id="modeller_keep_type"),
]


def program_messages(lines, path):
    """The program's message lines, as the module's text attributes word
    them."""
    said = []
    for line in lines:
        for prefix in (f"pirclean: {path}: ", "Error reading input: "):
            if line.startswith(prefix):
                line = line[len(prefix):]
        # A message about lines names them: "pirclean: PATH:12: ".
        line = re.sub(rf"^pirclean: {re.escape(str(path))}:[0-9]+(-[0-9]+)?: ", "", line)
        said.append(line)
    return said


@pytest.mark.skipif(not FILES, reason="../shared/realdata* is absent")
@pytest.mark.parametrize("read_options,write_options,args", OPTION_SETS)
@pytest.mark.parametrize("name,path", FILES, ids=[name for name, _ in FILES])
def test_written_as_the_program_writes(program, name, path, read_options, write_options, args):
    expected, messages, status = run_program(program, [*args, str(path)])
    outcome = collect(path, **read_options)
    assert outcome.error is None or isinstance(outcome.error, pirclean.DataError), outcome.error
    # What the writer tells (a MODELLER line's ":") is a message too.
    with warnings.catch_warnings(record=True) as told:
        warnings.simplefilter("always", pirclean.DataWarning)
        assert written(outcome.entries, **write_options) == expected
    writer_texts = [str(w.message) for w in told if issubclass(w.category, pirclean.DataWarning)]
    assert sorted(outcome.texts() + writer_texts) == sorted(program_messages(messages, path))
    assert (outcome.error is not None) == (status != 0)


@pytest.mark.skipif(not FILES, reason="../shared/realdata* is absent")
@pytest.mark.parametrize("name,path", FILES, ids=[name for name, _ in FILES])
def test_a_file_object_reads_as_the_path(name, path):
    # The name rule of A2M and A3M goes with the file object's name.
    with open(path, "rb") as handle:
        from_file = collect(handle)
    from_path = collect(path)
    assert from_file.entries == from_path.entries
    assert from_file.texts() == from_path.texts()


def biopython_reference():
    pytest.importorskip("Bio")
    sys.path.insert(0, str(ROOT / "tests" / "peers"))
    import biopython_formats  # noqa: PLC0415 - found beside the program's own check

    return biopython_formats


@pytest.mark.skipif(not FILES, reason="../shared/realdata* is absent")
@pytest.mark.parametrize("name,path", FILES, ids=[name for name, _ in FILES])
def test_identifiers_and_sequences_agree_with_biopython(name, path):
    reference = biopython_reference()
    basename = path.name
    if basename in reference.SKIPPED:
        pytest.skip(reference.SKIPPED[basename])
    reader = pirclean.read(path)
    outcome_entries = list(reader)
    form = reader.format
    if form == "a3m":
        pytest.skip("Biopython has no A3M reader")
    assert form in reference.SEQUENCE_PARSERS or form in reference.ALIGNMENT_PARSERS
    want = reference.biopython(str(path), form)
    if form == "pir":
        want = [(identifier.split()[0] if identifier.split() else "", residues) for identifier, residues in want]
    got = [(entry.id, entry.seq) for entry in outcome_entries]
    if basename not in reference.ID_EXCEPTIONS:
        assert [g[0] for g in got] == [w[0] for w in want]
    assert [reference.letters(g[1]) for g in got] == [reference.letters(w[1]) for w in want]


@pytest.mark.skipif(not FILES, reason="../shared/realdata* is absent")
def test_compressed_real_files_read_as_plain(tmp_path):
    # One file of each folder, gzip-compressed, through a path and a file
    # object.
    import gzip

    for folder in ("realdata", "realdata-fasta", "realdata-formats"):
        chosen = [path for name, path in FILES if name.startswith(folder + "/")]
        if not chosen:
            continue
        path = chosen[0]
        packed = tmp_path / (path.name + ".gz")
        packed.write_bytes(gzip.compress(path.read_bytes()))
        plain = collect(path)
        assert collect(packed).entries == plain.entries
        with open(packed, "rb") as handle:
            assert collect(handle).entries == plain.entries
