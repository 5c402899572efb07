"""pirclean.Entry: str attributes, equality, repr, pickling, Biopython."""
import pickle

import pytest

import pirclean


def test_attributes_are_str_and_type_defaults_to_p1():
    entry = pirclean.Entry("id1", "a title", "ACD")
    assert (entry.id, entry.title, entry.seq, entry.type) == ("id1", "a title", "ACD", "P1")
    entry.seq = "GT"
    assert entry.seq == "GT"
    with pytest.raises(TypeError, match="seq must be str"):
        entry.seq = b"GT"
    with pytest.raises(TypeError):
        pirclean.Entry("id1", None, "ACD")
    with pytest.raises(AttributeError):
        del entry.title


def test_equality_takes_all_four_and_entries_are_not_hashable():
    entry = pirclean.Entry("a", "t", "AC", "DL")
    assert entry == pirclean.Entry(id="a", title="t", seq="AC", type="DL")
    for other in (pirclean.Entry("b", "t", "AC", "DL"), pirclean.Entry("a", "u", "AC", "DL"),
                  pirclean.Entry("a", "t", "GT", "DL"), pirclean.Entry("a", "t", "AC")):
        assert entry != other
    assert entry != ("a", "t", "AC", "DL")
    with pytest.raises(TypeError):
        hash(entry)


def test_repr_shows_the_entry_and_shortens_a_long_sequence():
    assert repr(pirclean.Entry("a", "t", "AC")) == "Entry(id='a', title='t', seq='AC', type='P1')"
    long = pirclean.Entry("a", "t", "A" * 30 + "C" * 100 + "G" * 10)
    assert repr(long) == f"Entry(id='a', title='t', seq='{'A' * 30}...{'G' * 10}' (length 140), type='P1')"


def test_pickling_keeps_an_entry():
    entry = pirclean.Entry("a", "t \udcff", "AC", "DL")
    assert pickle.loads(pickle.dumps(entry)) == entry


def test_to_seqrecord_and_back():
    pytest.importorskip("Bio")
    entry = pirclean.Entry("P1", "a protein", "MKV", "DL")
    record = entry.to_seqrecord()
    assert (record.id, record.name, record.description, str(record.seq)) == ("P1", "P1", "a protein", "MKV")
    assert record.annotations["PIR-type"] == "DL"
    assert pirclean.Entry.from_seqrecord(record) == entry


def test_from_seqrecord_drops_the_identifier_biopython_repeats():
    pytest.importorskip("Bio")
    from Bio.Seq import Seq
    from Bio.SeqRecord import SeqRecord

    cases = [("P1", "P1 a protein", "a protein"), ("P1", "P1", ""), ("P1", "P12 other", "P12 other"),
             ("P1", "<unknown description>", ""), ("P1", "P1\t tab", "tab")]
    for identifier, description, title in cases:
        entry = pirclean.Entry.from_seqrecord(SeqRecord(Seq("AC"), id=identifier, description=description))
        assert entry == pirclean.Entry(identifier, title, "AC"), description
