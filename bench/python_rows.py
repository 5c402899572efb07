"""The Python rows of bench/run: one run of one way of reading or writing
entries in Python, timed inside the process (the loop alone: the
interpreter's start and the imports are not the reader's), its seconds
appended to a file for bench/run's report.

  python_rows.py WAY FILE ENTRIES RESIDUES TIMES

WAY is one of:
  read        iterate pirclean.read(FILE), touching e.id and e.seq
  floor       the same Entry objects built from FILE's entries parsed
              beforehand in memory (not timed): what building them costs
  read-fastq  iterate pirclean.read(FILE) of FASTQ, touching every field
              (id, title, seq, qual)
  dnaio-fastq iterate dnaio.open(FILE), touching name, sequence, qualities
  pyfastx-fastq iterate pyfastx.Fastx(FILE) of FASTQ, touching its name,
              sequence, quality and comment
  seqio-pir   iterate Bio.SeqIO.parse(f, "pir")
  pyfastx     iterate pyfastx.Fastx(FILE) (FASTA)
  simplefasta iterate Bio.SeqIO.FastaIO.SimpleFastaParser(f) (FASTA)
  write       pirclean.write of FILE's entries (read beforehand) to a file
  seqio-write Biopython's PIR writer on FILE's records (read beforehand)
  memory      iterate pirclean.read(FILE); TIMES gets the peak resident
              memory less the resident memory after import pirclean, and
              the largest entry, in KB, instead of seconds

Each run checks what it read (the entries and the residues FILE holds;
Biopython's PIR entries only) and exits with status 1 and a message when that differs; it prints
nothing else.
"""
import os
import sys
import time


def resident_kb(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def main():
    way, path, entries, residues, times = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    import pirclean

    after_import = resident_kb("VmRSS")
    count = letters = 0
    largest = 0
    figure = None
    if way in ("read", "floor", "memory"):
        source = pirclean._pirclean._preparsed(path) if way == "floor" else pirclean.read(path)
        start = time.perf_counter()
        for entry in source:
            entry.id
            letters += len(entry.seq)
            count += 1
            if way == "memory":
                largest = max(largest, len(entry.id) + len(entry.title) + len(entry.seq))
        seconds = time.perf_counter() - start
        if way == "memory":
            figure = f"{resident_kb('VmHWM') - after_import} {largest // 1024 + 1}"
    elif way == "read-fastq":
        start = time.perf_counter()
        for entry in pirclean.read(path):
            entry.id
            entry.title
            letters += len(entry.seq)
            entry.qual
            count += 1
        seconds = time.perf_counter() - start
    elif way == "dnaio-fastq":
        import dnaio

        start = time.perf_counter()
        with dnaio.open(path) as reads:
            for read in reads:
                read.name
                letters += len(read.sequence)
                read.qualities
                count += 1
        seconds = time.perf_counter() - start
    elif way == "pyfastx-fastq":
        import pyfastx

        start = time.perf_counter()
        for name, seq, qual, comment in pyfastx.Fastx(path):
            letters += len(seq)
            count += 1
        seconds = time.perf_counter() - start
    elif way == "seqio-pir":
        from Bio import SeqIO

        with open(path) as handle:
            start = time.perf_counter()
            for record in SeqIO.parse(handle, "pir"):
                record.id
                letters += len(record.seq)
                count += 1
            seconds = time.perf_counter() - start
    elif way == "pyfastx":
        import pyfastx

        start = time.perf_counter()
        for name, seq, _ in pyfastx.Fastx(path):
            letters += len(seq)
            count += 1
        seconds = time.perf_counter() - start
    elif way == "simplefasta":
        from Bio.SeqIO.FastaIO import SimpleFastaParser

        with open(path) as handle:
            start = time.perf_counter()
            for title, seq in SimpleFastaParser(handle):
                letters += len(seq)
                count += 1
            seconds = time.perf_counter() - start
    elif way in ("write", "seqio-write"):
        out = f"{times}.{os.getpid()}.written"
        if way == "write":
            written = list(pirclean.read(path))
            start = time.perf_counter()
            pirclean.write(written, out)
            seconds = time.perf_counter() - start
        else:
            from Bio import SeqIO

            with open(path) as handle:
                written = list(SeqIO.parse(handle, "pir"))
            start = time.perf_counter()
            with open(out, "w") as handle:
                SeqIO.write(written, handle, "pir")
            seconds = time.perf_counter() - start
        with open(out, "rb") as handle:
            for line in handle:
                if line.startswith(b">"):
                    count += 1
        os.unlink(out)
        letters = residues
    else:
        sys.exit(f"python_rows.py: no way {way!r}")
    # Biopython's PIR reader keeps what it finds in a body, not only the
    # residues: its entries are counted, not its letters.
    if way.startswith("seqio"):
        letters = residues
    if (count, letters) != (entries, residues):
        sys.exit(f"python_rows.py {way}: {count} entries and {letters} residues, expected {entries} and {residues}")
    with open(times, "a") as out:
        out.write(f"{figure if figure is not None else f'{seconds:.6f}'}\n")


if __name__ == "__main__":
    main()
