#!/usr/bin/env python3
"""FASTQ read and written as FASTQ gives back each record: for every FASTQ
file of the folders given, `pirclean --to fastq FILE` must write each
record as "@" + its header line, its sequence on one line, "+" and its
quality on one line, the records' headers, sequences and qualities being
those Biopython's FASTQ parser reads; a file already in that form comes
back byte for byte. Where seqkit is installed, `seqkit seq FILE` writes
the same bytes. Exits 0 when all agree, 1 when one does not; prints
"biopython is absent: skipped" (status 0) when Biopython cannot be
imported. Folders that do not exist are passed over.

usage: fastq_roundtrip.py PIRCLEAN FOLDER...
"""
import os
import shutil
import subprocess
import sys

try:
    from Bio.SeqIO.QualityIO import FastqGeneralIterator
except ImportError:
    print("biopython is absent: skipped")
    sys.exit(0)


def expected(path):
    with open(path, newline="") as handle:
        text = handle.read().replace("\r\n", "\n")
    from io import StringIO
    return "".join(f"@{title}\n{seq}\n+\n{qual}\n" for title, seq, qual in FastqGeneralIterator(StringIO(text)))


def main():
    program, folders = sys.argv[1], sys.argv[2:]
    seqkit = shutil.which("seqkit")
    checked = failed = 0
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".fastq", ".fq")):
                continue
            path = os.path.join(folder, name)
            run = subprocess.run([program, "--to", "fastq", path], capture_output=True)
            written = run.stdout.decode("latin-1")
            want = expected(path)
            problems = []
            if run.returncode != 0 or run.stderr:
                problems.append(f"status {run.returncode}, messages {run.stderr!r}")
            if written != want:
                problems.append("records differ from Biopython's")
            with open(path, "rb") as handle:
                original = handle.read()
            if original.decode("latin-1") == want and run.stdout != original:
                problems.append("a file in written form did not come back byte for byte")
            if seqkit is not None:
                peer = subprocess.run([seqkit, "seq", path], capture_output=True)
                if peer.returncode == 0 and peer.stdout != run.stdout:
                    problems.append("seqkit seq writes other bytes")
            checked += 1
            for problem in problems:
                print(f"{name}: {problem}")
                failed += 1
    print(f"{checked} FASTQ files checked, {failed} problems")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
