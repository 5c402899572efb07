#!/usr/bin/python3
"""Clustal and Stockholm alignments to FASTA: pirclean beside Biopython.

    bench/alignments.py [--rounds N] [--build-dir DIR] [--program PIRCLEAN] [--no-wait]

Run it with Debian's /usr/bin/python3, which has Biopython (python3-biopython).
It states the load average and, unless --no-wait, waits up to 5 minutes for
the 1-minute load average to fall below 0.5. It builds the Release pirclean
in DIR (build-bench by default) unless --program names one, and generates
alignments of three shapes, rows x columns: 2000 x 2000 (the goal's), 20000 x
200 (many short rows) and 200 x 20000 (few long rows), each as Clustal
(blocks of 60 columns, conservation lines, residue counts) and as Stockholm
(#=GS lines, one block of whole rows). Residues are random letters with "-"
and "." gaps.

Each input is first checked: pirclean --to fasta must give Biopython's
identifiers and letters. Then, in --rounds rounds (5 by default), each row
below runs once in turn: pirclean --from FORMAT --to fasta FILE > /dev/null;
Biopython in this process (AlignIO.parse and SeqIO.write in FASTA to an
in-memory file: no interpreter start, no import); and Biopython as a process
(python3 -c ..., as a user runs it). It prints each row's median and fastest
wall time, MB/s and its fastest processor time (user and system), and the
ratios of Biopython's fastest in-process times to pirclean's fastest.

The goal: pirclean 10 or more times faster on 2000 x 2000, in each format,
judged on the fastest wall times twice: against Biopython as a process, and
against its parse and write alone. The processor times show what a busy
machine hides. A goal not met is reported, not a failure; a failed check
makes the status 1.
"""
import argparse
import io
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

from Bio import AlignIO, SeqIO

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHAPES = [(2000, 2000), (20000, 200), (200, 20000)]
GOAL_SHAPE = (2000, 2000)
GOAL = 10.0


def load():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def wait_for_quiet():
    for _ in range(30):
        if load()[0] < 0.5:
            return True
        print(f"   waiting for a quiet machine (load {load()[0]:.2f})", flush=True)
        time.sleep(10)
    return False


def rows_of(nrows, ncols, seed):
    rng = random.Random(seed)
    letters = "ACDEFGHIKLMNPQRSTVWY"
    names = [f"SEQ{i}_{rng.randrange(10**6)}/1-{ncols}" for i in range(nrows)]
    rows = []
    for _ in range(nrows):
        row = [rng.choice(letters) if rng.random() < 0.8 else rng.choice("-.") for _ in range(ncols)]
        rows.append("".join(row))
    return names, rows


def clustal_text(names, rows):
    width = max(len(n) for n in names) + 4
    out = ["CLUSTAL W (1.83) multiple sequence alignment\n\n\n"]
    counts = [0] * len(rows)
    for start in range(0, len(rows[0]), 60):
        for i, (name, row) in enumerate(zip(names, rows)):
            piece = row[start:start + 60].replace(".", "-")
            counts[i] += sum(c != "-" for c in piece)
            out.append(f"{name:<{width}}{piece} {counts[i]}\n")
        out.append(" " * width + "*" * len(rows[0][start:start + 60]) + "\n\n")
    return "".join(out)


def stockholm_text(names, rows):
    width = max(len(n) for n in names) + 2
    out = ["# STOCKHOLM 1.0\n#=GF ID bench\n"]
    out += [f"#=GS {name} AC P{i:05d}\n" for i, name in enumerate(names)]
    out += [f"{name:<{width}}{row}\n" for name, row in zip(names, rows)]
    out.append("#=GC RF " + " " * (width - 8) + "x" * len(rows[0]) + "\n//\n")
    return "".join(out)


def pirclean_fasta(program, path, fmt):
    result = subprocess.run([program, "--from", fmt, "--to", "fasta", "-w", "0", path],
                            capture_output=True, text=True)
    return result


def check(program, path, fmt):
    result = pirclean_fasta(program, path, fmt)
    if result.returncode != 0 or result.stderr:
        return f"status {result.returncode}: {result.stderr.strip()}"
    got = []
    for block in result.stdout.split(">")[1:]:
        head, _, seq = block.partition("\n")
        got.append((head.split(" ")[0], seq.replace("\n", "")))
    want = [(r.id, "".join(c for c in str(r.seq) if c.isalpha())) for a in AlignIO.parse(path, fmt) for r in a]
    if got != want:
        return "entries differ from Biopython's"
    return None


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def time_command(command):
    """Wall and processor seconds of a command."""
    with open(os.devnull, "w") as null:
        cpu = children_cpu()
        start = time.perf_counter()
        subprocess.run(command, stdout=null, check=True)
        return time.perf_counter() - start, children_cpu() - cpu


def time_pirclean(program, path, fmt):
    return time_command([program, "--from", fmt, "--to", "fasta", path])


def time_biopython_inprocess(path, fmt):
    cpu = time.process_time()
    start = time.perf_counter()
    out = io.StringIO()
    SeqIO.write((r for a in AlignIO.parse(path, fmt) for r in a), out, "fasta")
    return time.perf_counter() - start, time.process_time() - cpu


BIOPYTHON_SCRIPT = ("import sys\nfrom Bio import AlignIO, SeqIO\n"
                    "SeqIO.write((r for a in AlignIO.parse(sys.argv[1], sys.argv[2]) for r in a), sys.stdout, 'fasta')\n")


def time_biopython_process(path, fmt):
    return time_command(["/usr/bin/python3", "-c", BIOPYTHON_SCRIPT, path, fmt])


def main():
    parser = argparse.ArgumentParser(description="Clustal and Stockholm to FASTA: pirclean beside Biopython")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--program")
    parser.add_argument("--no-wait", action="store_true")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds takes a whole number of at least 1")

    print("== load average at the start: {:.2f} {:.2f} {:.2f}".format(*load()))
    program = args.program
    if program is None:
        print(f"== building the Release pirclean in {args.build_dir}", flush=True)
        log = os.path.join(args.build_dir, "bench-alignments-build.log")
        os.makedirs(args.build_dir, exist_ok=True)
        with open(log, "w") as out:
            for command in (["cmake", "-S", ROOT, "-B", args.build_dir, "-DCMAKE_BUILD_TYPE=Release",
                             "-DPIRCLEAN_TESTS=OFF"],
                            ["cmake", "--build", args.build_dir, "-j2", "--target", "pirclean"]):
                if subprocess.run(command, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
                    print(open(log).read())
                    return 1
        program = os.path.join(args.build_dir, "filter", "pirclean")

    failed = 0
    goals = []
    with tempfile.TemporaryDirectory(prefix="pirclean-alignments.") as work:
        inputs = []
        for nrows, ncols in SHAPES:
            names, rows = rows_of(nrows, ncols, nrows * 7 + ncols)
            for fmt, text in (("clustal", clustal_text(names, rows)), ("stockholm", stockholm_text(names, rows))):
                path = os.path.join(work, f"{nrows}x{ncols}.{fmt}")
                with open(path, "w") as f:
                    f.write(text)
                problem = check(program, path, fmt)
                print(f"   check {nrows} x {ncols} {fmt}: {problem or 'same entries as Biopython'}")
                failed += problem is not None
                inputs.append((nrows, ncols, fmt, path, len(text)))

        quiet = args.no_wait or wait_for_quiet()
        print("== load average before the rounds: {:.2f} {:.2f} {:.2f}{}".format(
            *load(), "" if quiet else " (not quiet after 5 minutes: figures may be slow)"))
        print(f"{'input':26s} {'row':30s} {'median s':>9s} {'fastest s':>9s} {'MB/s':>8s} {'fastest cpu s':>13s}")
        for nrows, ncols, fmt, path, size in inputs:
            times = {"pirclean": [], "Biopython in process": [], "Biopython as a process": []}
            for _ in range(args.rounds):
                times["pirclean"].append(time_pirclean(program, path, fmt))
                times["Biopython in process"].append(time_biopython_inprocess(path, fmt))
                times["Biopython as a process"].append(time_biopython_process(path, fmt))
            label = f"{nrows} x {ncols} {fmt} ({size / 1e6:.1f} MB)"
            for row, values in times.items():
                walls = [wall for wall, _ in values]
                fastest = min(walls)
                print(f"{label:26s} {row:30s} {statistics.median(walls):9.4f} {fastest:9.4f} "
                      f"{size / 1e6 / fastest:8.1f} {min(cpu for _, cpu in values):13.4f}")
                label = ""
            ratio = (min(wall for wall, _ in times["Biopython in process"]) /
                     min(wall for wall, _ in times["pirclean"]))
            cpuratio = (min(cpu for _, cpu in times["Biopython in process"]) /
                        min(cpu for _, cpu in times["pirclean"]))
            print(f"{'':26s} {'ratio (Biopython in process)':30s} {ratio:9.1f}x {'':8s} {cpuratio:12.1f}x")
            if (nrows, ncols) == GOAL_SHAPE:
                processratio = (min(wall for wall, _ in times["Biopython as a process"]) /
                                min(wall for wall, _ in times["pirclean"]))
                goals.append((fmt, "as a process", processratio))
                goals.append((fmt, "in process (its parse and write alone)", ratio))
    print("== load average at the end: {:.2f} {:.2f} {:.2f}".format(*load()))
    for fmt, how, ratio in goals:
        verdict = "met" if ratio >= GOAL else "NOT MET"
        print(f"goal: {GOAL_SHAPE[0]} x {GOAL_SHAPE[1]} {fmt} to FASTA at least {GOAL:.0f} times faster than "
              f"Biopython {how}: {verdict} ({ratio:.1f} times)")
    print(f"checks: {len(SHAPES) * 2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
