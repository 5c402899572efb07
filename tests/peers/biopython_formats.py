#!/usr/bin/env python3
"""pirclean reads every real file as Biopython does: for each file of the
folders given, pirclean with no option (the format recognised by content)
must give the identifiers and sequences that Biopython reads from the same
file with the matching parser, letters compared without case (Biopython
upper-cases GenBank and EMBL sequences; alignments are compared by their
letters, gaps left out). Exits 0 when all agree, 1 when one does not, and
prints "biopython is absent: skipped" (status 0) when Biopython cannot be
imported. Folders that do not exist are passed over.

Named exceptions, where Biopython cannot serve as the reference:
- biopython-aster_pearson.pro: Biopython reads the letters of its ";"
  comment lines as residues;
- emboss-cchu.pir: Biopython refuses its entry without "*";
- A3M files: Biopython has no reader for them;
- bioperl-BEL16-LTR_AG.embl: no accession ("AC   ."), so pirclean's
  identifier is the ID line's name: its sequence is compared all the same;
- PIR identifiers: Biopython keeps the text after the first blank, so they
  are compared up to it.

usage: biopython_formats.py PIRCLEAN FOLDER...
"""
import os
import re
import subprocess
import sys
from io import StringIO

try:
    from Bio import AlignIO, SeqIO
except ImportError:
    print("biopython is absent: skipped")
    sys.exit(0)

SKIPPED = {
    "biopython-aster_pearson.pro": "Biopython reads its ';' comment letters as residues",
    "emboss-cchu.pir": "Biopython refuses its entry without '*'",
}
ID_EXCEPTIONS = {"bioperl-BEL16-LTR_AG.embl"}
SEQUENCE_PARSERS = {"pir": "pir", "fasta": "fasta", "a2m": "fasta", "fastq": "fastq",
                    "genbank": "genbank", "embl": "embl", "swiss": "swiss"}
ALIGNMENT_PARSERS = {"clustal": "clustal", "stockholm": "stockholm"}


def letters(text):
    return re.sub(r"[^A-Za-z]", "", text).upper()


def pirclean(program, path):
    """The format pirclean recognised and its entries (identifier, residues)."""
    done = subprocess.run([program, "--stats", path], capture_output=True, check=False)
    messages = done.stderr.decode("latin-1")
    found = re.search(r"read as (\w+)", messages)
    lines = done.stdout.decode("latin-1").split("\n")
    entries = [(lines[at][4:], lines[at + 2].rstrip("*")) for at in range(0, len(lines) - 1, 3)]
    noise = [line for line in messages.splitlines() if not line.startswith("pirclean: ")]
    return (found.group(1) if found else None), entries, noise, done.returncode


def biopython(path, form):
    with open(path, encoding="latin-1") as handle:
        text = handle.read()
    if form in ALIGNMENT_PARSERS:
        return [(record.id, str(record.seq)) for alignment in AlignIO.parse(StringIO(text), ALIGNMENT_PARSERS[form])
                for record in alignment]
    return [(record.id, str(record.seq)) for record in SeqIO.parse(StringIO(text), SEQUENCE_PARSERS[form])]


def main():
    program = sys.argv[1]
    paths = []
    for folder in sys.argv[2:]:
        if os.path.isdir(folder):
            paths += [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if name != "SOURCES.md"]
    failures = checked = 0
    for path in paths:
        name = os.path.basename(path)
        form, got, noise, status = pirclean(program, path)
        if name in SKIPPED:
            print(f"{name}: passed over: {SKIPPED[name]}")
            continue
        if form == "a3m":
            print(f"{name}: passed over: Biopython has no A3M reader")
            continue
        if form is None or (form not in SEQUENCE_PARSERS and form not in ALIGNMENT_PARSERS):
            print(f"{name}: pirclean read it as {form}")
            failures += 1
            continue
        if noise or status != 0:
            print(f"{name}: status {status}, messages {noise}")
            failures += 1
        want = biopython(path, form)
        if form == "pir":
            want = [(identifier.split()[0] if identifier.split() else "", residues) for identifier, residues in want]
        same_ids = name in ID_EXCEPTIONS or [g[0] for g in got] == [w[0] for w in want]
        same_seqs = [letters(g[1]) for g in got] == [letters(w[1]) for w in want]
        checked += 1
        if not same_ids or not same_seqs:
            failures += 1
            print(f"{name} ({form}): pirclean wrote {len(got)} entries, Biopython read {len(want)}"
                  + "".join(f"\n  {g[0]!r} {len(letters(g[1]))} / {w[0]!r} {len(letters(w[1]))}"
                            for g, w in zip(got, want) if g[0] != w[0] or letters(g[1]) != letters(w[1]))[:2000])
    print(f"{checked} files read as Biopython reads them, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
