#!/usr/bin/env python3
"""pirclean reads GenBank and GenPept files as Biopython does: for every
such file of the folders given (names ending in .gb, .gp, .gb.win or .seq),
the identifiers and sequences that pirclean --from genbank writes must be
those of Bio.SeqIO.parse(FILE, "genbank"), letters compared without case
(Biopython writes upper case), with no message and status 0. Exits 0 when
all agree, 1 when one does not, and prints "biopython is absent: skipped"
(status 0) when Biopython cannot be imported, "no GenBank files: skipped"
when the folders hold none (a folder that does not exist is passed over).

usage: biopython_genbank_check.py PIRCLEAN FOLDER...
"""
import os
import subprocess
import sys
import warnings

try:
    from Bio import SeqIO
except ImportError:
    print("biopython is absent: skipped")
    sys.exit(0)

SUFFIXES = (".gb", ".gp", ".gb.win", ".seq")


def main():
    program = sys.argv[1]
    files = [os.path.join(folder, name) for folder in sys.argv[2:] if os.path.isdir(folder)
             for name in sorted(os.listdir(folder)) if name.endswith(SUFFIXES)]
    if not files:
        print("no GenBank files: skipped")
        return 0
    failures = 0
    for name in files:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            want = [(record.id, str(record.seq).upper()) for record in SeqIO.parse(name, "genbank")]
        done = subprocess.run([program, "--from", "genbank", name], capture_output=True, check=False)
        lines = done.stdout.decode("latin-1").split("\n")
        got = [(lines[at][4:], lines[at + 2].rstrip("*").upper()) for at in range(0, len(lines) - 1, 3)]
        if got != want or done.returncode != 0 or done.stderr:
            failures += 1
            print(f"{name}: Biopython read {len(want)} entries, pirclean wrote {len(got)} (status "
                  f"{done.returncode}, messages {done.stderr.decode('latin-1')!r})"
                  + "".join(f"\n  {g[0]!r} {len(g[1])} / {w[0]!r} {len(w[1])}"
                            for g, w in zip(got, want) if g != w)[:2000])
    print(f"{len(files)} GenBank files read by Biopython and pirclean, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
