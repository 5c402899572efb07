#!/usr/bin/env python3
"""pirclean --ids and --exclude-ids keep and drop the entries that
`seqkit grep -f` and `seqkit grep -v -f` do: on generated FASTA and FASTQ
(descriptions after a blank or a tab, an identifier given twice, names
listed that no entry has, a list with CR line ends and in another order
than the input) and on the real FASTA and FASTQ files where they are.
Both outputs must hold the same identifiers in the same order with the same
letters (seqkit writes the sequence as it stands, pirclean its letters).
Prints "seqkit is absent: skipped" (status 0) when seqkit is not installed.

usage: seqkit_grep.py PIRCLEAN [FOLDER...]
"""
import os
import shutil
import subprocess
import sys
import tempfile

FASTA_ENDINGS = (".fa", ".faa", ".fas", ".fasta", ".nu", ".pro")


def records(text, fastq):
    """(identifier, letters) of FASTA text, or of FASTQ as seqkit writes it
    (four lines a record): the identifier is the header's first word, as
    both programs take it."""
    out = []
    lines = text.split("\n")
    if fastq:
        for at in range(0, len(lines) - 3, 4):
            words = lines[at][1:].split()
            out.append((words[0] if words else "", lines[at + 1]))
    else:
        for line in lines:
            if line.startswith(">"):
                words = line[1:].split()
                out.append([words[0] if words else "", ""])
            elif out:
                out[-1][1] += line
    return [(name, "".join(c for c in seq if c.isalpha())) for name, seq in out]


def run(args):
    done = subprocess.run(args, capture_output=True, check=False)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def compare(program, path, fastq, work):
    """Returns the failures of one input, each a line to print, and whether
    seqkit read it."""
    status, whole, said = run([program, "--to", "fasta", "-w", "0", path])
    if status != 0:
        return [f"{path}: pirclean status {status}: {said.strip()}"], True
    names = [name for name, _ in records(whole, False)]
    if not names:
        return [], True
    # Every other name, from the last back, and two that no entry has.
    listed = names[::-2] + ["no-such-entry-1", "no-such-entry-2"]
    listpath = os.path.join(work, "ids.txt")
    with open(listpath, "wb") as f:
        f.write(b"".join(name.encode("latin-1") + b"\r\n" for name in listed))
    missing = len(set(listed) - set(names))
    failures = []
    kept = 0
    for drop in (False, True):
        status, peer, said = run(["seqkit", "grep"] + (["-v"] if drop else []) + ["-f", listpath, path])
        if status != 0:
            return [], False
        option = "--exclude-ids" if drop else "--ids"
        status, ours, said = run([program, option, listpath, "--to", "fasta", "-w", "0", path])
        want = records(peer, fastq)
        got = records(ours, False)
        label = f"{path} {option}"
        if got != want:
            first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
            failures.append(f"{label}: {len(got)} entries, seqkit {len(want)}; first difference at {first}: "
                            f"{got[first] if first < len(got) else None} against "
                            f"{want[first] if first < len(want) else None}")
        # The names no entry had are told, and fail the run.
        told = f"{missing} identifiers that no entry had" in said
        if status != 1 or not told:
            failures.append(f"{label}: status {status}, expected 1 with {missing} names told: {said.strip()}")
        kept += len(got)
    # What one keeps and the other drops is every entry: neither side empty
    # by accident.
    if kept != len(names):
        failures.append(f"{path}: {kept} entries kept and dropped, of {len(names)}")
    return failures, True


GENERATED_FASTA = (
    ">alpha first entry\nACDEFGHIKL\nMNPQ\n"
    ">beta\tafter a tab\nRSTVWY\n"
    ">gamma\nAAAA\n"
    ">beta again, the same identifier\nKKKK\nLL\n"
    ">delta.1 versioned\nCCCC\n"
    ">epsilon|with|bars more\nGGGG\n"
    ">zeta\nTTTT\n"
)
GENERATED_FASTQ = (
    "@read/1 lane 1\nACGTACGT\n+\nIIIIIIII\n"
    "@read/2\nGGCC\n+read/2\nIIII\n"
    "@other:1:2\tflowcell\nTTAA\n+\n!!!!\n"
    "@read/1 again\nCAGT\n+\nABCD\n"
    "@last\nNNNN\n+\n####\n"
)


def main():
    program = sys.argv[1]
    if shutil.which("seqkit") is None:
        print("seqkit is absent: skipped")
        return 0
    with tempfile.TemporaryDirectory() as work:
        inputs = []
        for name, text, fastq in (("generated.fa", GENERATED_FASTA, False), ("generated.fq", GENERATED_FASTQ, True)):
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            inputs.append((path, fastq))
        for folder in sys.argv[2:]:
            if not os.path.isdir(folder):
                continue
            for entry in sorted(os.listdir(folder)):
                path = os.path.join(folder, entry)
                if entry.endswith(FASTA_ENDINGS):
                    inputs.append((path, False))
                elif entry.endswith(".fastq"):
                    inputs.append((path, True))
        failures = []
        unread = 0
        for path, fastq in inputs:
            found, read = compare(program, path, fastq, work)
            failures += found
            if not read:
                print(f"{path}: seqkit cannot read it: skipped")
                unread += 1
        for failure in failures:
            print(failure)
        print(f"{len(inputs) - unread} inputs compared, {unread} skipped, {len(failures)} failures")
        if len(inputs) - unread < 2:
            print("not even the generated inputs were compared")
            return 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
