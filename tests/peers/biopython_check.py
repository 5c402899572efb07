#!/usr/bin/env python3
"""Biopython reads what pirclean writes: for every input file given, the
PIR and the FASTA output of pirclean are parsed with Bio.SeqIO ("pir" and
"fasta") and must give the identifiers and sequences that pirclean wrote
(its PIR output read plainly: three lines an entry). Exits 0 when all agree,
1 when one does not, and prints "biopython is absent: skipped" (status 0)
when Biopython cannot be imported.

usage: biopython_check.py PIRCLEAN INPUT...

An INPUT is a PIR file, "fasta:FILE" for a FASTA file, or a folder whose
files are read (FASTA by their names' endings); a folder that does not
exist is passed over.
"""
import os
import subprocess
import sys

try:
    from Bio import SeqIO
except ImportError:
    print("biopython is absent: skipped")
    sys.exit(0)


def run(program, args):
    done = subprocess.run([program] + args, capture_output=True, check=False)
    if done.returncode not in (0, 1):
        raise SystemExit(f"{program} {' '.join(args)}: status {done.returncode}")
    return done.stdout.decode("latin-1")


def plain_entries(pir):
    """(identifier, title, residues) of pirclean's own PIR output."""
    lines = pir.split("\n")
    entries = []
    for at in range(0, len(lines) - 1, 3):
        entries.append((lines[at][4:], lines[at + 1], lines[at + 2].rstrip("*")))
    return entries


def parsed(text, form):
    from io import StringIO
    return [(record.id, str(record.seq).rstrip("*")) for record in SeqIO.parse(StringIO(text), form)]


def main():
    program = sys.argv[1]
    inputs = []
    for arg in sys.argv[2:]:
        if arg.startswith("fasta:"):
            inputs.append((arg[6:], True))
        elif os.path.isdir(arg):
            for entry in sorted(os.listdir(arg)):
                if entry != "SOURCES.md":
                    inputs.append((os.path.join(arg, entry), entry.endswith((".fa", ".faa", ".fas", ".nu", ".pro"))))
        elif os.path.exists(arg) or not arg.startswith("/"):
            inputs.append((arg, False))
    failures = 0
    checked = 0
    for name, fasta in inputs:
        extra = ["--from", "fasta"] if fasta else []
        expected = plain_entries(run(program, extra + [name]))
        # Biopython's identifiers end at the first white space.
        want = [(identifier.split()[0] if identifier.split() else "", residues)
                for identifier, _, residues in expected]
        for form, args in (("pir", []), ("fasta", ["--to", "fasta"])):
            got = parsed(run(program, extra + args + [name]), form)
            if got != want:
                failures += 1
                print(f"{name} ({form}): Biopython read {len(got)} entries, pirclean wrote {len(want)}"
                      + "".join(f"\n  {g[0]!r} {len(g[1])} / {w[0]!r} {len(w[1])}"
                                for g, w in zip(got, want) if g != w)[:2000])
            checked += 1
    print(f"{checked} outputs read by Biopython, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
