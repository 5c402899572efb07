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
  index-build   pirclean.index(FILE): the index made, every entry's id read
  seqio-index   Bio.SeqIO.index(FILE, "pir")
  pyfastx-index pyfastx.Fasta(FILE) (FASTA), its .fxi removed before
  index-fetch, seqio-fetch, pyfastx-fetch
              10 000 names (ENTRIES names, fewer in a smaller FILE) taken
              at random (a fixed seed) from FILE's ids, each fetched by
              name from an index made beforehand (not timed), its seq
              touched; each entry's length is checked against pirclean.read
              (Biopython's, which keep what a PIR body holds, are not)
  index-memory  pirclean.index(FILE); TIMES gets the bytes per entry the
              index holds beyond its names (resident memory after it less
              before it, less the names' bytes, over the entries) and the
              names' bytes per entry, instead of seconds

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
    elif way in ("index-build", "seqio-index", "pyfastx-index", "index-memory"):
        if way == "pyfastx-index":
            import pyfastx

            for kept in (path + ".fxi",):
                if os.path.exists(kept):
                    os.unlink(kept)
            start = time.perf_counter()
            index = pyfastx.Fasta(path)
            seconds = time.perf_counter() - start
            os.unlink(path + ".fxi")
        elif way == "seqio-index":
            from Bio import SeqIO

            start = time.perf_counter()
            index = SeqIO.index(path, "pir")
            seconds = time.perf_counter() - start
        else:
            before = resident_kb("VmRSS")
            start = time.perf_counter()
            index = pirclean.index(path)
            seconds = time.perf_counter() - start
            if way == "index-memory":
                grown = (resident_kb("VmRSS") - before) * 1024
                names = sum(len(name.encode()) for name in index)
                figure = f"{(grown - names) / len(index):.1f} {names / len(index):.1f}"
        count, letters = len(index), residues
    elif way in ("index-fetch", "seqio-fetch", "pyfastx-fetch"):
        import random

        names = [entry.id for entry in pirclean.read(path)]
        chosen = random.Random(27).sample(names, min(10000, len(names)))
        wanted = set(chosen)
        lengths = {entry.id: len(entry.seq) for entry in pirclean.read(path) if entry.id in wanted}
        if way == "index-fetch":
            index = pirclean.index(path)
        elif way == "seqio-fetch":
            from Bio import SeqIO

            index = SeqIO.index(path, "pir")
        else:
            import pyfastx

            index = pyfastx.Fasta(path)
        got = []
        start = time.perf_counter()
        for name in chosen:
            got.append(len(index[name].seq))
        seconds = time.perf_counter() - start
        if way == "pyfastx-fetch":
            os.unlink(path + ".fxi")
        # Biopython's PIR entries keep what their bodies hold: not checked.
        if way != "seqio-fetch" and got != [lengths[name] for name in chosen]:
            sys.exit(f"python_rows.py {way}: the entries fetched differ from those pirclean.read gives")
        count, letters = entries, residues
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
