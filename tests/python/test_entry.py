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


def test_len_is_the_length_of_seq_and_an_empty_entry_is_still_true():
    assert len(pirclean.Entry("a", "t", "ACDEF")) == 5
    assert len(pirclean.Entry("a", "t", "\udcffK")) == 2
    entry = pirclean.Entry("a", "t", "")
    assert len(entry) == 0
    assert bool(entry)
    entry.seq = "GT"
    assert len(entry) == 2


def test_entries_have_equality_and_no_order():
    import pydoc
    shown = pydoc.render_doc(pirclean.Entry, renderer=pydoc.plaintext)
    for name in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert name not in shown
        assert name not in vars(pirclean.Entry)
    assert "__eq__" in shown and "__len__" in shown
    a, b = pirclean.Entry("a", "t", "AC"), pirclean.Entry("b", "t", "AC")
    for compare in (lambda: a < b, lambda: a <= b, lambda: a > b, lambda: a >= b, lambda: sorted([b, a])):
        with pytest.raises(TypeError):
            compare()
    assert a == pirclean.Entry("a", "t", "AC") and a != b

    class Named(pirclean.Entry):
        pass
    assert Named("a", "t", "AC") == a and len(Named("a", "t", "AC")) == 2
    assert "__lt__" not in pydoc.render_doc(Named, renderer=pydoc.plaintext)


def test_repr_shows_the_entry_and_shortens_a_long_sequence():
    assert repr(pirclean.Entry("a", "t", "AC")) == "Entry(id='a', title='t', seq='AC', type='P1')"
    long = pirclean.Entry("a", "t", "A" * 30 + "C" * 100 + "G" * 10)
    assert repr(long) == f"Entry(id='a', title='t', seq='{'A' * 30}...{'G' * 10}' (length 140), type='P1')"


def test_pickling_keeps_an_entry():
    entry = pirclean.Entry("a", "t \udcff", "AC", "DL")
    assert pickle.loads(pickle.dumps(entry)) == entry


# (entry, its SeqRecord's description, molecule_type and topology)
BRIDGED = [
    (pirclean.Entry("P1", "a protein", "MKV", "P1"), "P1 a protein", "protein", None),
    (pirclean.Entry("GENBANK", "GENBANK FORMAT DNA SEQUENCE, 100 bases", "ACGT", "DL"),
     "GENBANK GENBANK FORMAT DNA SEQUENCE, 100 bases", "DNA", "linear"),
    (pirclean.Entry("frag", "", "MK", "F1"), "frag", "protein", None),
    (pirclean.Entry("ring", " two blanks", "ACGU", "RC"), "ring  two blanks", "RNA", "circular"),
    (pirclean.Entry("plasmid", "pUC19", "ACGT", "DC"), "plasmid pUC19", "DNA", "circular"),
    (pirclean.Entry("trna", "t", "GCGG", "N3"), "trna t", "RNA", None),
    (pirclean.Entry("x", "unknown", "ACD", "XX"), "x unknown", None, None),
    (pirclean.Entry("", "no identifier", "ACD", "P1"), "no identifier", "protein", None),
]


@pytest.mark.parametrize("entry,description,molecule,topology", BRIDGED)
def test_to_seqrecord_and_back(entry, description, molecule, topology):
    pytest.importorskip("Bio")
    record = entry.to_seqrecord()
    assert (record.id, record.name, record.description, str(record.seq)) == (entry.id, entry.id, description,
                                                                               entry.seq)
    assert record.annotations.get("molecule_type") == molecule
    assert record.annotations.get("topology") == topology
    assert record.annotations["PIR-type"] == entry.type
    assert pirclean.Entry.from_seqrecord(record) == entry
    # Without "PIR-type", the molecule and topology give the type code
    # back where they can (a fragment and XX cannot say theirs).
    del record.annotations["PIR-type"]
    expected = {"F1": "P1", "N3": "RL", "XX": "P1"}.get(entry.type, entry.type)
    assert pirclean.Entry.from_seqrecord(record).type == expected


def test_to_seqrecord_describes_as_biopythons_fasta_reader():
    pytest.importorskip("Bio")
    import io

    from Bio import SeqIO

    entries = [entry for entry, _, _, _ in BRIDGED if entry.id and not entry.title.startswith(" ")]
    out = io.BytesIO()
    pirclean.write(entries, out, to="fasta")
    records = list(SeqIO.parse(io.StringIO(out.getvalue().decode()), "fasta"))
    assert [r.description for r in records] == [e.to_seqrecord().description for e in entries]
    assert [pirclean.Entry.from_seqrecord(r).title for r in records] == [e.title for e in entries]


def test_a_seqrecord_comes_back_from_its_entry_unchanged():
    pytest.importorskip("Bio")
    from Bio.Seq import Seq
    from Bio.SeqRecord import SeqRecord

    record = SeqRecord(Seq("ACGU"), id="X1.1", description="X1.1 an RNA", annotations={"molecule_type": "RNA"})
    again = pirclean.Entry.from_seqrecord(record).to_seqrecord()
    assert (again.id, again.description, str(again.seq), again.annotations["molecule_type"]) == (
        "X1.1", "X1.1 an RNA", "ACGU", "RNA")


def test_from_seqrecord_of_a_genbank_mrna_is_a_nucleic_acid():
    pytest.importorskip("Bio")
    import io

    from Bio import SeqIO

    text = ("LOCUS       ATCOR66M       12 bp    mRNA            PLN       02-MAR-1992\n"
            "DEFINITION  A.thaliana cor6.6 mRNA.\nACCESSION   X55053\nVERSION     X55053.1\n"
            "FEATURES             Location/Qualifiers\nORIGIN\n        1 aacaaaacac ac\n//\n")
    record = SeqIO.read(io.StringIO(text), "genbank")
    entry = pirclean.Entry.from_seqrecord(record)
    # Biopython's description is the DEFINITION less its full stop.
    assert (entry.id, entry.title, entry.seq, entry.type) == ("X55053.1", "A.thaliana cor6.6 mRNA", "AACAAAACACAC",
                                                              "RL")
    # The program reads the same record so.
    assert list(pirclean.read(io.BytesIO(text.encode())))[0].type == "RL"


def test_from_seqrecord_drops_the_identifier_biopython_repeats():
    pytest.importorskip("Bio")
    from Bio.Seq import Seq
    from Bio.SeqRecord import SeqRecord

    cases = [("P1", "P1 a protein", "a protein"), ("P1", "P1", ""), ("P1", "P12 other", "P12 other"),
             ("P1", "<unknown description>", ""), ("P1", "P1\t tab", "tab"), ("P1", "P1  two", " two"),
             ("P1", "a protein", "a protein")]
    for identifier, description, title in cases:
        entry = pirclean.Entry.from_seqrecord(SeqRecord(Seq("AC"), id=identifier, description=description))
        assert entry == pirclean.Entry(identifier, title, "AC"), description


def test_a_subclass_gives_an_attribute_its_own_meaning():
    class Upper(pirclean.Entry):
        @property
        def seq(self):
            return "shadowed"

    entry = Upper("a", "t", "acgt")
    assert entry.seq == "shadowed"
    assert (entry.id, entry.title, entry.type, entry.qual) == ("a", "t", "P1", None)
    assert pirclean.Entry("a", "t", "acgt", qual="!!!!").qual == "!!!!"
