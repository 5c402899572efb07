// The benchmark's input in the formats beside PIR: FASTQ reads, GenBank
// records and multiple alignments in Stockholm and Clustal form, each from
// a fixed seed, with what every entry holds written down beside it.
#ifndef BENCH_FORMATGEN_H
#define BENCH_FORMATGEN_H

#include <cstdint>
#include <cstdio>

// What a writer wrote: entries, the residues in them (letters only, gap
// marks not counted) and the bytes of the file.
struct formatsummary {
    long long entries;
    long long residues;
    long long bytes;
};

// Every writer below gives the same bytes for the same arguments on every
// machine (integer arithmetic only). When truth is not null it also gets
// one line per entry, in the file's order: the identifier (the entry's
// name up to its first blank; for GenBank the accession, which is also the
// locus name, without its version), a tab and the sequence, its letters
// upper case and every gap mark written as "-". A writer returns what it
// wrote to out; the caller checks both streams for errors.

// FASTQ as a sequencer writes it: four-line records of 150-base reads
// with Illumina names, a bare "+" line and Phred+33 qualities (so a
// quality line may begin with "@"); a base called at quality 2 is "N".
// Writes records until at least bytes bytes are written.
formatsummary writefastq(FILE *out, FILE *truth, long long bytes, uint64_t seed);

// GenBank flat file records of mRNAs and genomic DNA, 600 to 4000 bases
// each: LOCUS, DEFINITION, ACCESSION, VERSION, KEYWORDS, SOURCE with its
// taxonomy, a REFERENCE, a feature table of about twenty lines (source,
// gene, UTRs, a CDS with its translation), then ORIGIN with numbered lines
// of six lower-case blocks of ten, and "//". Writes records until at least
// bytes bytes are written.
formatsummary writegenbank(FILE *out, FILE *truth, long long bytes, uint64_t seed);

// The two layouts of a multiple alignment.
enum class alignmentlayout {
    // "# STOCKHOLM 1.0", family lines, a "#=GS NAME AC" line per row, then
    // blocks of 200 columns (each with its "#=GC RF" line), and "//".
    // Insert columns hold "." and lower-case residues, match columns "-"
    // and upper-case residues.
    stockholm,
    // A "CLUSTAL" title line, then blocks of 60 columns, each row's name
    // and its part of the row, and a conservation line under each block;
    // upper-case residues and "-" only.
    clustal,
};

// An alignment of rows rows and columns columns (both at least 1) of
// protein domains named as Pfam names them ("P12345_HUMAN/12-230").
formatsummary writealignment(FILE *out, FILE *truth, alignmentlayout layout, int rows, int columns, uint64_t seed);

#endif
