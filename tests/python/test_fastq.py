"""FASTQ qualities: kept residue for residue, part of an Entry, written as
FASTQ, and carried to and from Biopython."""
import io
import pickle

import pytest

import pirclean
from conftest import SHARED, collect, run_program, written

RECORDS = b"@r1 first\nA-C.G T\n+\nABCDEFG\n@r2\nAC\nGT\n+\n!\n#$%\n"


def test_quality_follows_the_residues_kept():
    got = collect(io.BytesIO(RECORDS), format="fastq")
    assert got.error is None
    assert [(e.id, e.seq, e.qual) for e in got.entries] == [("r1", "ACGT", "ACEG"), ("r2", "ACGT", "!#$%")]
    gaps = collect(io.BytesIO(RECORDS), format="fastq", keep_gaps=True)
    assert [(e.seq, e.qual) for e in gaps.entries] == [("A-C.GT", "ABCDEG"), ("ACGT", "!#$%")]
    cut = collect(io.BytesIO(RECORDS), format="fastq", max_length=2)
    assert [(e.seq, e.qual) for e in cut.entries] == [("AC", "AC"), ("AC", "!#")]


def test_other_formats_have_no_quality():
    got = collect(io.BytesIO(b">a t\nACGT\n"), format="fasta")
    assert got.entries[0].qual is None


def test_quality_is_part_of_equality_pickling_and_repr():
    entry = pirclean.Entry("r", "", "AC", qual="!#")
    assert entry != pirclean.Entry("r", "", "AC")
    assert entry != pirclean.Entry("r", "", "AC", qual="!!")
    assert pickle.loads(pickle.dumps(entry)) == entry
    assert repr(entry) == "Entry(id='r', title='', seq='AC', type='P1', qual='!#')"
    assert repr(pirclean.Entry("r", "", "AC")) == "Entry(id='r', title='', seq='AC', type='P1')"
    entry.qual = None
    assert entry.qual is None
    with pytest.raises(TypeError, match="qual must be str or None"):
        entry.qual = 5
    with pytest.raises(TypeError, match="qual must be str or None"):
        pirclean.Entry("r", "", "AC", qual=b"!#")


def test_written_as_fastq():
    entries = collect(io.BytesIO(RECORDS), format="fastq").entries
    assert written(entries, to="fastq") == b"@r1 first\nACGT\n+\nACEG\n@r2\nACGT\n+\n!#$%\n"
    # A constant quality for entries without one; an entry's own is kept.
    made = [pirclean.Entry("p", "t", "MKV"), pirclean.Entry("q", "", "AC", qual="#!")]
    assert written(made, to="fastq", quality="I") == b"@p t\nMKV\n+\nIII\n@q\nAC\n+\n#!\n"


@pytest.mark.parametrize("entries, options, message", [
    ([pirclean.Entry("p", "", "MKV")], {}, r"entry 0 \(id 'p'\).*no quality to write as FASTQ"),
    ([pirclean.Entry("p", "", "MKV", qual="II")], {}, "a length other than its seq's"),
    ([pirclean.Entry("p", "", "MK", qual="I ")], {}, "a character other than"),
    ([pirclean.Entry("p", "", "MK")], {"quality": "II"}, "quality must be None or one character"),
    ([pirclean.Entry("p", "", "MK")], {"quality": "I", "to": "fasta"}, "quality applies to FASTQ output"),
    ([pirclean.Entry("p", "", "MK", qual="II")], {"width": 1}, "width applies to PIR and FASTA output"),
])
def test_what_cannot_be_written_as_fastq_is_refused(entries, options, message):
    options = {"to": "fastq", **options}
    with pytest.raises(ValueError, match=message):
        written(entries, **options)


def test_biopython_carries_the_quality():
    pytest.importorskip("Bio")
    from Bio import SeqIO
    entries = collect(io.BytesIO(RECORDS), format="fastq").entries
    for entry in entries:
        record = entry.to_seqrecord()
        assert record.letter_annotations["phred_quality"] == [ord(c) - 33 for c in entry.qual]
        assert pirclean.Entry.from_seqrecord(record) == entry
    # Biopython's own FASTQ records come in with their quality.
    records = list(SeqIO.parse(io.StringIO("@x d\nACG\n+\n!5~\n"), "fastq"))
    assert pirclean.Entry.from_seqrecord(records[0]).qual == "!5~"
    record = entries[0].to_seqrecord()
    record.letter_annotations["phred_quality"] = [0, 94, 1, 1]
    with pytest.raises(ValueError, match="only 0 to 93"):
        pirclean.Entry.from_seqrecord(record)


def test_program_writes_fastq_and_refuses_an_entry_without_quality(program, tmp_path):
    out, said, status = run_program(program, ["--to", "fastq"], RECORDS)
    assert (out, said, status) == (b"@r1 first\nACGT\n+\nACEG\n@r2\nACGT\n+\n!#$%\n", [], 0)
    target = tmp_path / "out.fq"
    target.write_bytes(b"old\n")
    out, said, status = run_program(program, ["--to", "fastq", "-o", str(target)], b">P1;a\nt\nMKV*\n")
    assert status == 1
    assert said[0] == ("pirclean: standard input: entry a has no quality to write as FASTQ "
                       "(--quality CHAR gives every residue one)")
    assert target.read_bytes() == b"old\n"
    out, said, status = run_program(program, ["--to", "fastq", "--quality", "I"], b">P1;a\nt\nMKV*\n")
    assert (out, said, status) == (b"@a t\nMKV\n+\nIII\n", [], 0)
