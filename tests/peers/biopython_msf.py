#!/usr/bin/env python3
"""pirclean reads MSF alignments as Biopython's AlignIO "msf" reader does:
the same identifiers in the same order, the same letters with no option, and
the same rows with --keep-gaps (Biopython writes "." and "~" as "-"), the
format recognised by content, with no message and status 0.

usage: biopython_msf.py PIRCLEAN clustalo FOLDER...
       biopython_msf.py PIRCLEAN generated

"clustalo": the FASTA files of the folders (sequences of letters, at least
two; aligned FASTA is read without its gaps), each cut to its first
sequences and residues so that an alignment takes a moment, aligned by
Clustal Omega into MSF in a temporary folder. Prints "clustalo is absent:
skipped" (status 0) when there is no clustalo, "no FASTA file to align:
skipped" when the folders hold none.

"generated": alignments made here in the shapes MSF writers give (GCG's
header with free text and position lines, MUSCLE's "PileUp", T-COFFEE's
"oo" after names and two blank lines between blocks), several to a file.

Prints "biopython is absent: skipped" (status 0) when Biopython cannot be
imported. Exits 0 when all agree, 1 when one does not.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from Bio import AlignIO, SeqIO
except ImportError:
    print("biopython is absent: skipped")
    sys.exit(0)

SEQUENCES = 6   # sequences of each file aligned
RESIDUES = 400  # residues of each sequence aligned


def pirclean(program, path, options):
    """The format pirclean recognised, its entries (identifier, body), its
    other messages and its status."""
    done = subprocess.run([program, "--stats", *options, path], capture_output=True, check=False)
    messages = done.stderr.decode("latin-1")
    found = re.search(r"read as (\w+)", messages)
    lines = done.stdout.decode("latin-1").split("\n")
    entries = [(lines[at][4:], lines[at + 2].rstrip("*")) for at in range(0, len(lines) - 1, 3)]
    noise = [line for line in messages.splitlines() if not line.startswith("pirclean: ")]
    return (found.group(1) if found else None), entries, noise, done.returncode


def biopython(path):
    with open(path, encoding="latin-1") as handle:
        return [(record.id, str(record.seq)) for alignment in AlignIO.parse(handle, "msf") for record in alignment]


def compare(program, path, label):
    """The differences between pirclean and Biopython on path, as lines."""
    want = biopython(path)
    wantletters = [(name, re.sub(r"[^A-Za-z]", "", residues)) for name, residues in want]
    problems = []
    for options, expected in (([], wantletters), (["--keep-gaps"], want)):
        form, got, noise, status = pirclean(program, path, options)
        if form != "msf" or noise or status != 0:
            problems.append(f"{label} {options}: read as {form}, status {status}, messages {noise[:3]}")
        if got != expected:
            problems.append(f"{label} {options}: pirclean wrote {len(got)} entries, Biopython read {len(expected)}"
                            + "".join(f"\n  {g[0]!r} {g[1][:60]!r}\n  {w[0]!r} {w[1][:60]!r}"
                                      for g, w in zip(got, expected) if g != w)[:2000])
    return problems


def fastainputs(folders):
    """(name, [(identifier, letters)]) of each FASTA file of the folders
    that holds at least two sequences of letters."""
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            try:
                with open(path, encoding="latin-1") as handle:
                    if not handle.read(1) == ">":
                        continue
                    handle.seek(0)
                    records = list(SeqIO.parse(handle, "fasta"))
            except ValueError:
                continue
            sequences = []
            for record in records[:SEQUENCES]:
                residues = re.sub(r"[-.*]", "", str(record.seq)).upper()
                if not residues.isalpha():
                    break
                sequences.append((record.id, residues[:RESIDUES]))
            else:
                if len(sequences) >= 2:
                    yield name, sequences


def clustalo(program, folders):
    if shutil.which("clustalo") is None:
        print("clustalo is absent: skipped")
        return 0
    failures = checked = 0
    with tempfile.TemporaryDirectory() as temporary:
        for name, sequences in fastainputs(folders):
            fasta = os.path.join(temporary, name + ".fa")
            msf = os.path.join(temporary, name + ".msf")
            with open(fasta, "w", encoding="latin-1") as out:
                for number, (identifier, residues) in enumerate(sequences):
                    out.write(f">{identifier}_{number}\n{residues}\n")
            done = subprocess.run(["clustalo", "-i", fasta, "--outfmt=msf", "-o", msf, "--force"],
                                  capture_output=True, check=False)
            if done.returncode != 0:
                print(f"{name}: clustalo failed: {done.stderr.decode('latin-1')[:200]}")
                failures += 1
                continue
            problems = compare(program, msf, name)
            checked += 1
            failures += bool(problems)
            for problem in problems:
                print(problem)
    if checked == 0 and failures == 0:
        print("no FASTA file to align: skipped")
        return 0
    print(f"{checked} Clustal Omega alignments compared with Biopython, {failures} differ")
    return 1 if failures else 0


def block(names, rows, width, shape, start):
    """One block of rows from column start, as shape lays it out."""
    end = min(start + 50, len(rows[0]))
    text = ""
    if shape == "gcg":
        span = end - start + (end - start - 1) // 10  # the characters the block's groups take
        gap = max(1, span - len(str(start + 1)) - len(str(end)))
        numbers = f"{start + 1}" if end - start < 2 else f"{start + 1}{' ' * gap}{end}"
        text += " " * (width + 2) + numbers + "\n"
    for name, row in zip(names, rows):
        groups = " ".join(row[at:at + 10] for at in range(start, end, 10))
        text += f"{name:<{width}}  {groups}\n"
    return text + ("\n\n" if shape == "tcoffee" else "\n")


def alignment(rng, shape):
    """An MSF alignment of random rows in shape's layout."""
    count = rng.randint(1, 8)
    length = rng.randint(1, 180)
    names = []
    while len(names) < count:
        name = "".join(rng.choice("ABCXYZabcxyz0189_-/|") for _ in range(rng.randint(1, 14)))
        if name not in names and not name.isdigit() and name not in ("Name:", "//") and not name.startswith("!!"):
            names.append(name)
    rows = []
    for _ in range(count):
        row = [rng.choice("ACDEFGHIKLMNPQRSTVWYacgtx.") for _ in range(length)]
        lead, trail = rng.randint(0, length // 3), rng.randint(0, length // 3)
        for at in list(range(lead)) + list(range(length - trail, length)):
            row[at] = "~"
        rows.append("".join(row))
    width = max(len(name) for name in names)
    first = {"gcg": "!!AA_MULTIPLE_ALIGNMENT 1.0\nPileUp of: @list.txt\n\n Symbol comparison table: blosum62\n",
             "muscle": "PileUp\n\n\n\n", "tcoffee": "PileUp\n\n\n\n", "plain": "!!NA_MULTIPLE_ALIGNMENT\n\n"}[shape]
    text = first + f"   x.msf  MSF: {length}  Type: P  December 13, 2026 10:00  Check: 1234  ..\n\n"
    for name in names:
        shown = name + " oo" if shape == "tcoffee" else name
        text += f" Name: {shown:<{width + 3}}  Len: {length:>5}  Check: {rng.randint(0, 9999):>4}  Weight: 1.00\n"
    text += "\n//\n\n"
    for start in range(0, length, 50):
        text += block(names, rows, width, shape, start)
    return text


def generated(program):
    rng = random.Random(20261213)
    failures = checked = 0
    with tempfile.TemporaryDirectory() as temporary:
        for number in range(40):
            shape = ("gcg", "muscle", "tcoffee", "plain")[number % 4]
            path = os.path.join(temporary, f"{number}-{shape}.msf")
            with open(path, "w", encoding="latin-1") as out:
                out.write("".join(alignment(rng, shape) for _ in range(rng.randint(1, 4))))
            problems = compare(program, path, os.path.basename(path))
            checked += 1
            failures += bool(problems)
            for problem in problems:
                print(problem)
    print(f"{checked} generated files compared with Biopython, {failures} differ")
    return 1 if failures else 0


def main():
    program, mode = sys.argv[1], sys.argv[2]
    if mode == "clustalo":
        return clustalo(program, sys.argv[3:])
    return generated(program)


if __name__ == "__main__":
    sys.exit(main())
