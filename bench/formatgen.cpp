// The generators of FASTQ, GenBank, Stockholm and Clustal input.
#include "bench/formatgen.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "bench/generate.h"

namespace {

// Writes text to out, and adds its bytes to the summary.
void emit(FILE *out, const std::string &text, formatsummary *summary)
{
    // The byte count grows by the size of the text whatever fwrite returns; errors on the stream
    // are left for the caller to find.
    fwrite(text.data(), 1, text.size(), out);
    summary->bytes += static_cast<long long>(text.size());
}

// The truth line of one entry: "ID<tab>SEQUENCE".
void emittruth(FILE *truth, const std::string &id, const std::string &sequence)
{
    // A null truth stream means no truth file was asked for, so the entry is written to out only.
    if (truth == nullptr)
        return;
    fwrite(id.data(), 1, id.size(), truth);
    fputc('\t', truth);
    fwrite(sequence.data(), 1, sequence.size(), truth);
    fputc('\n', truth);
}

// Appends number in at least width characters, padded with padding on the
// left.
void appendpadded(std::string *text, long long number, size_t width, char padding = ' ')
{
    // A number with more digits than width is kept whole, so 12345 at width 3 appends "12345" and
    // shifts whatever follows.
    std::string digits = std::to_string(number);
    if (digits.size() < width)
        text->append(width - digits.size(), padding);
    *text += digits;
}

// Appends text padded with blanks on the right to width characters.
void appendleft(std::string *text, const std::string &field, size_t width)
{
    *text += field;
    // A field longer than width is kept whole with no blanks after it, so later columns move
    // right.
    if (field.size() < width)
        text->append(width - field.size(), ' ');
}

// ---- FASTQ ------------------------------------------------------------------

// One read's Phred quality at position i of 150: mostly high, lower now and
// then, lower towards the end, and 2 where the base could not be called.
int readquality(uint64_t *state, int i)
{
    // The roll decides the band: 0 to 4 (5 in 1000) gives quality 2, 5 to 79 a low 8 to 29, and
    // the rest a high 30 to 41.
    int roll = below(state, 1000);
    if (roll < 5)
        return 2;
    int q = roll < 80 ? between(state, 8, 29) : between(state, 30, 41);
    // Past position 100 up to 4 more is taken off, so the tail of a read runs lower.
    if (i > 100)
        q -= below(state, 5);
    // The result stays at 3 or more, so quality 2, and with it an "N", comes only from the roll
    // below 5.
    return std::max(q, 3);
}

} // namespace

formatsummary writefastq(FILE *out, FILE *truth, long long bytes, uint64_t seed)
{
    // Every draw advances this one state, so adding, dropping or reordering any draw changes every
    // byte that follows.
    uint64_t state = seed;
    formatsummary summary{0, 0, 0};
    // One run of one instrument, one sample: its dual index is the same in
    // every read, as in a demultiplexed file.
    const int instrument = between(&state, 100, 999);
    const int run = between(&state, 1, 999);
    std::string flowcell = "H";
    // The alphabet holds 33 characters and below gives 0 to 32, so the index never reaches the
    // terminating NUL.
    for (int i = 0; i < 4; ++i)
        flowcell += "ABCDEFGHJKLMNPQRSTUVWXY0123456789"[below(&state, 33)];
    flowcell += "DSXX";
    std::string index;
    // Two 8-base halves around a "+" at position 8, such as "ACGTACGT+TTGCAGCA".
    for (int i = 0; i < 17; ++i)
        index += i == 8 ? '+' : nucleotide(&state);
    int lane = 1, tile = 1101;

    std::string text, sequence, quality, id;
    // Writing stops after the first record that brings the count to bytes or more, so the file can
    // pass the target by up to one record; with bytes 0 nothing is written.
    while (summary.bytes < bytes) {
        // Reads come tile by tile, lane by lane, about 3000 from each tile.
        if (summary.entries > 0 && below(&state, 3000) == 0) {
            // A tile ending in 78 jumps to the next hundred (1178 becomes 1201); 2278 becomes
            // 2301, which passes 2278, so the tile goes back to 1101 and the lane moves on, 4
            // wrapping to 1.
            tile = tile % 100 == 78 ? tile - 77 + 100 : tile + 1;
            if (tile > 2278) {
                tile = 1101;
                lane = lane % 4 + 1;
            }
        }
        id = "A00";
        // The instrument is already 100 to 999, so the zero padding keeps it at three digits, as
        // in "A00123".
        appendpadded(&id, instrument, 3, '0');
        id += ':' + std::to_string(run) + ':' + flowcell + ':' + std::to_string(lane) + ':' + std::to_string(tile) +
              ':' + std::to_string(between(&state, 1000, 32000)) + ':' + std::to_string(between(&state, 1000, 37000));
        sequence.clear();
        quality.clear();
        // The quality is drawn before the base, and a position at quality 2 takes no nucleotide
        // draw.
        for (int i = 0; i < 150; ++i) {
            int q = readquality(&state, i);
            sequence += q == 2 ? 'N' : nucleotide(&state);
            // Phred+33: quality 2 is "#" and quality 41 is "J".
            quality += static_cast<char>(33 + q);
        }
        text.clear();
        text += '@';
        text += id;
        // About one read in 100 carries "Y" in this field and the rest "N"; the index follows the
        // last colon.
        text += below(&state, 100) == 0 ? " 1:Y:0:" : " 1:N:0:";
        text += index;
        text += '\n';
        text += sequence;
        text += "\n+\n";
        text += quality;
        text += '\n';
        emit(out, text, &summary);
        // The truth identifier is the name without the comment after the blank.
        emittruth(truth, id, sequence);
        ++summary.entries;
        // Each read counts 150 residues, its N bases included.
        summary.residues += 150;
    }
    return summary;
}

// ---- GenBank ----------------------------------------------------------------

namespace {

// One source organism and everything its records print about it.
struct organism {
    const char *name;
    const char *common; // the part of SOURCE in brackets, or null
    // Printed in the source feature's /db_xref as "taxon:N".
    int taxon;
    // The division code that closes the LOCUS line before the date.
    const char *division;
    // Only eukaryotes may give mRNA records, a /chromosome qualifier or a CDS joined around an
    // intron; others may instead get a complement CDS.
    bool eukaryote;
    // Wrapped under ORGANISM by appendfield, which breaks lines only at blanks.
    const char *lineage;
};

// Each record draws one of these entries, each as likely.
const organism organisms[] = {
    {"Homo sapiens", "human", 9606, "PRI", true,
     "Eukaryota; Metazoa; Chordata; Craniata; Vertebrata; Euteleostomi; Mammalia; Eutheria; Euarchontoglires; "
     "Primates; Haplorrhini; Catarrhini; Hominidae; Homo."},
    {"Mus musculus", "house mouse", 10090, "ROD", true,
     "Eukaryota; Metazoa; Chordata; Craniata; Vertebrata; Euteleostomi; Mammalia; Eutheria; Euarchontoglires; "
     "Glires; Rodentia; Myomorpha; Muroidea; Muridae; Murinae; Mus; Mus."},
    {"Danio rerio", "zebrafish", 7955, "VRT", true,
     "Eukaryota; Metazoa; Chordata; Craniata; Vertebrata; Euteleostomi; Actinopterygii; Neopterygii; Teleostei; "
     "Ostariophysi; Cypriniformes; Danionidae; Danioninae; Danio."},
    {"Gallus gallus", "chicken", 9031, "VRT", true,
     "Eukaryota; Metazoa; Chordata; Craniata; Vertebrata; Euteleostomi; Archelosauria; Archosauria; Dinosauria; "
     "Saurischia; Theropoda; Coelurosauria; Aves; Neognathae; Galloanserae; Galliformes; Phasianidae; "
     "Phasianinae; Gallus."},
    {"Drosophila melanogaster", "fruit fly", 7227, "INV", true,
     "Eukaryota; Metazoa; Ecdysozoa; Arthropoda; Hexapoda; Insecta; Pterygota; Neoptera; Endopterygota; Diptera; "
     "Brachycera; Muscomorpha; Ephydroidea; Drosophilidae; Drosophila; Sophophora."},
    {"Arabidopsis thaliana", "thale cress", 3702, "PLN", true,
     "Eukaryota; Viridiplantae; Streptophyta; Embryophyta; Tracheophyta; Spermatophyta; Magnoliopsida; "
     "eudicotyledons; Gunneridae; Pentapetalae; rosids; malvids; Brassicales; Brassicaceae; Camelineae; "
     "Arabidopsis."},
    {"Saccharomyces cerevisiae", "baker's yeast", 4932, "PLN", true,
     "Eukaryota; Fungi; Dikarya; Ascomycota; Saccharomycotina; Saccharomycetes; Saccharomycetales; "
     "Saccharomycetaceae; Saccharomyces."},
    {"Escherichia coli", nullptr, 562, "BCT", false,
     "Bacteria; Pseudomonadota; Gammaproteobacteria; Enterobacterales; Enterobacteriaceae; Escherichia."},
};

// The product feeds both the DEFINITION line and the CDS /product qualifier.
const char *const products[] = {
    "cytochrome c oxidase subunit 2", "hemoglobin subunit alpha", "myoglobin",
    "ferredoxin",                     "lysozyme C",               "insulin",
    "DNA polymerase III subunit beta", "ATP synthase subunit beta", "elongation factor Tu",
    "50S ribosomal protein L2",       "hypothetical protein",     "histone H4",
    "ubiquitin",                      "serine protease",          "kinesin heavy chain",
    "collagen alpha-1(I) chain",      "heat shock protein 70",    "transcription factor Sp1",
    "glyceraldehyde-3-phosphate dehydrogenase", "actin, cytoplasmic 1"};

// Used for author names and for the institute named in JOURNAL.
const char *const surnames[] = {"Tanaka", "Smith",   "Mueller", "Garcia", "Chen",   "Ivanova", "Okafor",
                                "Rossi",  "Nielsen", "Kowalski", "Silva", "Dubois", "Kim",     "Novak"};

// Month names for the DD-MON-YYYY dates.
const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Record n takes prefix n % 8 and number 100000 + n / 8; protein ids draw from these too.
const char *const prefixes[] = {"AB", "AF", "AY", "BC", "EU", "KC", "MN", "OQ"};

// Appends words after a field name of 12 characters, as GenBank wraps
// them: lines of at most 79 characters, the rest indented by 12.
void appendfield(std::string *text, const char *name, const std::string &words)
{
    // Names here are at most 10 characters, so words always start at column 12.
    appendleft(text, name, 12);
    size_t column = 12, at = 0;
    bool first = true;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        size_t length = end - at;
        // Only a word that is not first on its line is moved on, so a single word longer than 67
        // characters runs past 79 rather than being cut. At column 70 a word of 9 gives 70 + 1 + 9
        // = 80 and goes to a new line.
        if (!first && column + 1 + length > 79) {
            *text += '\n';
            text->append(12, ' ');
            column = 12;
            first = true;
        }
        if (!first) {
            *text += ' ';
            ++column;
        }
        text->append(words, at, length);
        column += length;
        first = false;
        // After the last word end equals the size, so at passes the end and the loop stops.
        at = end + 1;
    }
    *text += '\n';
}

// Appends one feature qualifier, /name=value, in lines of 58 characters
// behind the 21 blanks of the qualifier column.
void appendqualifier(std::string *text, const std::string &qualifier)
{
    // The cut falls every 58 characters with no regard to words; a translation qualifier of 415
    // characters gives seven full lines and one of 9.
    for (size_t at = 0; at < qualifier.size(); at += 58) {
        text->append(21, ' ');
        text->append(qualifier, at, 58);
        *text += '\n';
    }
}

// Appends a feature's key and location line.
void appendfeature(std::string *text, const char *key, const std::string &location)
{
    // Five blanks plus a key padded to 16 put the location at column 21, in line with the
    // qualifiers.
    text->append(5, ' ');
    appendleft(text, key, 16);
    *text += location;
    *text += '\n';
}

std::string span(int from, int to)
{
    return std::to_string(from) + ".." + std::to_string(to);
}

} // namespace

formatsummary writegenbank(FILE *out, FILE *truth, long long bytes, uint64_t seed)
{
    uint64_t state = seed;
    formatsummary summary{0, 0, 0};
    std::string text, sequence, truthsequence, accession;
    while (summary.bytes < bytes) {
        // Organism, mRNA choice, length, product and gene are drawn in this order for every
        // record.
        const organism &from = organisms[below(&state, static_cast<int>(std::size(organisms)))];
        // Seven in ten eukaryotic records are mRNA; for others the && skips the draw, so they
        // never take it.
        const bool mrna = from.eukaryote && below(&state, 10) < 7;
        const int length = between(&state, 600, 4000);
        const char *product = pick(&state, products);
        std::string gene;
        // Three or four capitals and a digit from 1 to 9, such as "ABCD7".
        for (int i = between(&state, 3, 4); i > 0; --i)
            gene += static_cast<char>('A' + below(&state, 26));
        gene += static_cast<char>('1' + below(&state, 9));

        // Accessions are unique in the file: the prefix and the number both
        // follow from the entry's place.
        const long long n = summary.entries;
        // Record 0 is "AB100000" and record 9 "AF100001"; the pair of remainder and quotient fixes
        // n, so no two records share an accession.
        accession = prefixes[n % static_cast<long long>(std::size(prefixes))];
        appendpadded(&accession, 100000 + n / static_cast<long long>(std::size(prefixes)), 6, '0');

        std::string date;
        // Days run only to 28, so every month gives a valid date.
        appendpadded(&date, between(&state, 1, 28), 2, '0');
        date += '-';
        date += pick(&state, months);
        date += '-';
        date += std::to_string(between(&state, 1995, 2023));

        text.clear();
        text += "LOCUS       ";
        // The LOCUS fields sit at fixed columns: accession padded to 16, length right-aligned in
        // 11, molecule type padded to 6.
        appendleft(&text, accession, 16);
        text += ' ';
        appendpadded(&text, length, 11);
        text += " bp    ";
        appendleft(&text, mrna ? "mRNA" : "DNA", 6);
        text += "  linear   ";
        text += from.division;
        text += ' ';
        text += date;
        text += '\n';
        appendfield(&text, "DEFINITION",
                    std::string(from.name) + ' ' + product + " (" + gene + ") " +
                        (mrna ? "mRNA, complete cds." : "gene, complete cds."));
        appendfield(&text, "ACCESSION", accession);
        // The version is drawn from 1 to 3; the truth line uses the accession without it.
        appendfield(&text, "VERSION", accession + '.' + std::to_string(between(&state, 1, 3)));
        appendfield(&text, "KEYWORDS", ".");
        appendfield(&text, "SOURCE",
                    from.common ? std::string(from.name) + " (" + from.common + ")" : std::string(from.name));
        appendfield(&text, "  ORGANISM", from.name);
        // An empty name pads to 12 blanks, so the lineage continues under the organism's
        // indentation.
        appendfield(&text, "", from.lineage);
        appendfield(&text, "REFERENCE", "1  (bases 1 to " + std::to_string(length) + ")");
        {
            std::string authors;
            // One to four authors as "X,A.", joined by ", " and " and " before the last, such as
            // "X,A., Y,B. and Z,C.".
            int count = between(&state, 1, 4);
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    authors += i == count - 1 ? " and " : ", ";
                authors += pick(&state, surnames);
                authors += ',';
                authors += static_cast<char>('A' + below(&state, 26));
                authors += '.';
            }
            appendfield(&text, "  AUTHORS", authors);
        }
        appendfield(&text, "  TITLE", "Direct Submission");
        appendfield(&text, "  JOURNAL",
                    "Submitted (" + date + ") Department of Molecular Biology, " +
                        pick(&state, surnames) + " Institute, 1 Science Park, Cambridge CB4 0WA, United Kingdom");

        // The coding part: about half of the sequence, whole codons.
        const int codons = between(&state, length * 3 / 10, length * 6 / 10) / 3;
        // The start is at least 10, so the 5'UTR has 9 or more bases, and end comes to at most
        // length - 11. With length 1000 and 166 codons (498 bases) start lies in 10..492, and
        // start 10 gives end 507.
        const int start = between(&state, 10, length - codons * 3 - 10);
        const int end = start + codons * 3 - 1;
        std::string translation;
        // "M" plus codons - 2 drawn residues, one short of the codon count, as the last codon
        // gives no residue.
        translation += 'M';
        for (int i = 1; i < codons - 1; ++i)
            translation += residue(&state);

        text += "FEATURES             Location/Qualifiers\n";
        appendfeature(&text, "source", span(1, length));
        appendqualifier(&text, std::string("/organism=\"") + from.name + '"');
        appendqualifier(&text, mrna ? "/mol_type=\"mRNA\"" : "/mol_type=\"genomic DNA\"");
        appendqualifier(&text, "/db_xref=\"taxon:" + std::to_string(from.taxon) + '"');
        if (from.eukaryote)
            appendqualifier(&text, "/chromosome=\"" + std::to_string(between(&state, 1, 19)) + '"');
        // For mRNA the gene covers the whole record; for DNA only the coding span.
        appendfeature(&text, "gene", span(mrna ? 1 : start, mrna ? length : end));
        appendqualifier(&text, "/gene=\"" + gene + '"');
        if (mrna) {
            appendfeature(&text, "5'UTR", span(1, start - 1));
            appendqualifier(&text, "/gene=\"" + gene + '"');
        }
        std::string location = span(start, end);
        if (!mrna && from.eukaryote) {
            // Two exons around an intron of a tenth of the coding part.
            const int split = start + (end - start) / 2;
            // With start 10 and end 507 the split is 258 and the second exon begins at 258 + 49,
            // giving join(10..258,307..507).
            location = "join(" + span(start, split) + ',' + span(split + (end - start) / 10, end) + ')';
        } else if (!from.eukaryote && below(&state, 2) == 0) {
            location = "complement(" + location + ')';
        }
        appendfeature(&text, "CDS", location);
        appendqualifier(&text, "/gene=\"" + gene + '"');
        appendqualifier(&text, "/codon_start=1");
        appendqualifier(&text, std::string("/product=\"") + product + '"');
        // Drawn apart from the accession, so protein ids are not tied to their record and may
        // repeat.
        appendqualifier(&text, "/protein_id=\"" + std::string(pick(&state, prefixes)) + "A" +
                                   std::to_string(between(&state, 10000, 99999)) + ".1\"");
        appendqualifier(&text, "/translation=\"" + translation + '"');
        if (mrna) {
            appendfeature(&text, "3'UTR", span(end + 1, length));
            appendqualifier(&text, "/gene=\"" + gene + '"');
        }

        // The bases: mostly called, an "n" now and then.
        sequence.clear();
        // Bases are drawn after the feature table; about one in 1000 is "N". The truth keeps upper
        // case while ORIGIN prints lower case.
        for (int i = 0; i < length; ++i)
            sequence += below(&state, 1000) == 0 ? 'N' : nucleotide(&state);
        text += "ORIGIN      \n";
        for (int i = 0; i < length; i += 60) {
            // Each line opens with its first base's position right-aligned in 9, then a blank
            // before each block of ten; the line for bases 61 to 120 opens with "       61".
            appendpadded(&text, i + 1, 9);
            for (int j = i; j < i + 60 && j < length; ++j) {
                if (j % 10 == 0)
                    text += ' ';
                text += static_cast<char>(tolower(static_cast<unsigned char>(sequence[j])));
            }
            text += '\n';
        }
        text += "//\n";

        emit(out, text, &summary);
        emittruth(truth, accession, sequence);
        ++summary.entries;
        // All bases count as residues, each N included.
        summary.residues += length;
    }
    return summary;
}

// ---- Alignments -------------------------------------------------------------

namespace {

// Species codes that form the middle part of each row name.
const char *const species[] = {"HUMAN", "MOUSE", "RAT",   "BOVIN", "CHICK", "XENLA", "DANRE",
                               "DROME", "CAEEL", "YEAST", "ARATH", "ECOLI", "BACSU", "MYCTU"};

// A UniProt accession ("P12345", "Q9XYZ1"): one of O, P, Q, a digit, three
// letters or digits and a digit.
std::string accessionof(uint64_t *state)
{
    // Six characters: O, P or Q, a digit, three of these 36, then a digit, such as "P0AB12".
    static const char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string accession(1, "OPQ"[below(state, 3)]);
    accession += static_cast<char>('0' + below(state, 10));
    for (int i = 0; i < 3; ++i)
        accession += alnum[below(state, 36)];
    accession += static_cast<char>('0' + below(state, 10));
    return accession;
}

} // namespace

formatsummary writealignment(FILE *out, FILE *truth, alignmentlayout layout, int rows, int columns, uint64_t seed)
{
    uint64_t state = seed;
    formatsummary summary{0, 0, 0};
    const bool stockholm = layout == alignmentlayout::stockholm;

    // The family: a consensus residue per column, and the columns that are
    // inserts (in a few rows only) rather than matches.
    std::string consensus(columns, ' ');
    // About 15 in 100 columns are inserts, drawn together with each column's consensus residue.
    std::vector<bool> insert(columns);
    for (int c = 0; c < columns; ++c) {
        consensus[c] = residue(&state);
        insert[c] = below(&state, 100) < 15;
    }

    // Each row: a domain that may start late or end early (a fragment),
    // mostly the consensus, some substitutions and deletions; insert columns
    // mostly gaps.
    std::vector<std::string> cells(rows), names(rows), accessions(rows);
    std::set<std::string> taken;
    for (int r = 0; r < rows; ++r) {
        std::string &row = cells[r];
        row.resize(columns);
        // Eight in ten rows start at column 0, the rest within the first tenth; the max keeps the
        // bound at 1 or more when columns is under 10.
        const int first = below(&state, 10) < 8 ? 0 : below(&state, std::max(1, columns / 10));
        const int last = below(&state, 10) < 8 ? columns - 1 : columns - 1 - below(&state, std::max(1, columns / 10));
        int letters = 0;
        for (int c = 0; c < columns; ++c) {
            char cell;
            // Outside the domain a gap; in an insert column 85 in 100 are gaps; elsewhere 6 in 100
            // are deletions and the rest take the consensus with a chance of 60 in 100, or a drawn
            // residue.
            if (c < first || c > last) {
                cell = '-';
            } else if (insert[c]) {
                cell = below(&state, 100) < 85 ? '-' : residue(&state);
            } else if (below(&state, 100) < 6) {
                cell = '-';
            } else {
                cell = below(&state, 100) < 60 ? consensus[c] : residue(&state);
            }
            if (cell != '-')
                ++letters;
            row[c] = cell;
        }
        std::string accession;
        // A new accession is drawn until it is not yet in taken, so every name in the alignment
        // differs.
        do
            accession = accessionof(&state);
        while (!taken.insert(accession).second);
        // The range covers the row's letters: from 12 with 219 letters gives "/12-230"; the max
        // keeps a row without letters at "from-from".
        const int from = between(&state, 1, 400);
        accessions[r] = accession;
        names[r] = accession + '_' + pick(&state, species) + '/' + std::to_string(from) + '-' +
                   std::to_string(from + std::max(letters, 1) - 1);
        // Truth lines are written as rows are made, before any output, with upper-case letters and
        // "-" only.
        emittruth(truth, names[r], row);
        ++summary.entries;
        summary.residues += letters;
    }

    // The longest name sets the label column for every row.
    size_t namewidth = 0;
    for (const std::string &name : names)
        namewidth = std::max(namewidth, name.size());

    std::string text;
    if (stockholm) {
        // The family lines are fixed text, and SQ gives the number of rows.
        text += "# STOCKHOLM 1.0\n"
                "#=GF ID   Kinesin_motor\n"
                "#=GF AC   PF00225.27\n"
                "#=GF DE   Kinesin motor domain\n"
                "#=GF TP   Domain\n"
                "#=GF SQ   " +
                std::to_string(rows) + "\n\n";
        // These version draws follow all row draws, so they change none of the rows.
        for (int r = 0; r < rows; ++r) {
            text += "#=GS ";
            appendleft(&text, names[r], namewidth);
            text += " AC " + accessions[r] + '.' + std::to_string(between(&state, 1, 3)) + '\n';
        }
        text += '\n';
    } else {
        text += "CLUSTAL W (1.83) multiple sequence alignment\n\n\n";
    }
    emit(out, text, &summary);

    const int width = stockholm ? 200 : 60;
    // Stockholm labels are wide enough for "#=GC RF" (7 characters) plus a blank; Clustal puts six
    // blanks after the longest name, so a longest name of 22 gives 23 or 28.
    const size_t labelwidth = stockholm ? std::max<size_t>(namewidth, 7) + 1 : namewidth + 6;
    for (int at = 0; at < columns; at += width) {
        // The last block may be short: 450 columns in blocks of 200 end with columns 400 to 449.
        const int end = std::min(columns, at + width);
        text.clear();
        // A blank line goes between blocks, none before the first.
        if (at > 0)
            text += '\n';
        for (int r = 0; r < rows; ++r) {
            appendleft(&text, names[r], labelwidth);
            for (int c = at; c < end; ++c) {
                char cell = cells[r][c];
                if (stockholm && insert[c])
                    cell = cell == '-' ? '.' : static_cast<char>(tolower(static_cast<unsigned char>(cell)));
                text += cell;
            }
            text += '\n';
        }
        if (stockholm) {
            appendleft(&text, "#=GC RF", labelwidth);
            for (int c = at; c < end; ++c)
                text += insert[c] ? '.' : 'x';
            text += '\n';
        } else {
            // "*" where every row holds the same residue, ":" where no row
            // has a gap, "." where most rows have a residue.
            text.append(labelwidth, ' ');
            // With 4 rows: no gap and all alike gives "*", no gap but mixed ":", one gap (2 < 4)
            // ".", two gaps (4 is not below 4) a blank.
            for (int c = at; c < end; ++c) {
                int gaps = 0;
                bool same = true;
                for (int r = 0; r < rows; ++r) {
                    gaps += cells[r][c] == '-';
                    same = same && cells[r][c] == cells[0][c];
                }
                text += gaps == 0 ? (same ? '*' : ':') : gaps * 2 < rows ? '.' : ' ';
            }
            text += '\n';
        }
        // Each block is written as soon as it is built, so text holds only one block at a time.
        emit(out, text, &summary);
    }
    // Only Stockholm ends with "//"; Clustal has no end line.
    if (stockholm) {
        text = "//\n";
        emit(out, text, &summary);
    }
    // Entries and residues come from making the rows, bytes from every emit call.
    return summary;
}
