// The generator of benchmark input.
#include "bench/pirgen.h"

#include <string>

#include "bench/generate.h"

static const char *const proteins[] = {
    "cytochrome c",         "hemoglobin alpha chain", "hemoglobin beta chain", "myoglobin",
    "ferredoxin",           "lysozyme C precursor",   "insulin",               "alpha crystallin B chain",
    "DNA polymerase III",   "ATP synthase subunit",   "elongation factor Tu",  "ribosomal protein L2",
    "hypothetical protein", "histone H4",             "ubiquitin",             "HLA class I antigen",
    "serine protease",      "kinesin heavy chain",    "collagen alpha 1(I)",   "titin fragment"};
static const char *const organisms[] = {"human",     "mouse",      "rat",        "chicken",    "bovine",
                                        "yeast",     "E. coli",    "Drosophila", "zebrafish",  "Arabidopsis",
                                        "bullfrog",  "chimpanzee", "horse",      "Bacillus subtilis"};

// Appends n residues, and the "*", in one of the layouts real files use.
static void appendbody(std::string *text, uint64_t *state, int n)
{
    int layout = below(state, 10);
    // 7998 letters and then a line break would be a truncation: that "*"
    // always follows the last letter.
    bool starapart = below(state, 10) < 3 && n < 7998;
    if (layout < 4) {
        // Numbered lines of 50 residues in blocks of 10.
        for (int i = 0; i < n; ++i) {
            if (i % 50 == 0) {
                std::string number = std::to_string(i + 1);
                if (i > 0)
                    *text += '\n';
                text->append(7 - number.size(), ' ');
                *text += number;
                *text += ' ';
            } else if (i % 10 == 0) {
                *text += ' ';
            }
            *text += residue(state);
        }
    } else if (layout < 8) {
        // Plain lines of 60 characters, residues and gap marks.
        int column = 0;
        for (int i = 0; i < n;) {
            char c;
            if (below(state, 100) < 6) {
                c = below(state, 4) == 0 ? '.' : '-';
            } else {
                c = residue(state);
                ++i;
            }
            if (column == 60) {
                *text += '\n';
                column = 0;
            }
            *text += c;
            ++column;
        }
    } else {
        // Blocks of 10, five to a line, behind a blank.
        for (int i = 0; i < n; ++i) {
            if (i % 50 == 0)
                *text += i == 0 ? " " : "\n ";
            else if (i % 10 == 0)
                *text += ' ';
            *text += residue(state);
        }
    }
    *text += starapart ? "\n*\n" : "*\n";
}

// Appends n residues in numbered lines of five blocks of ten, the "*"
// right after the last residue.
static void appendnumbered(std::string *text, uint64_t *state, int n)
{
    for (int i = 0; i < n; ++i) {
        if (i % 50 == 0) {
            std::string number = std::to_string(i + 1);
            if (i > 0)
                *text += '\n';
            if (number.size() < 4)
                text->append(4 - number.size(), ' ');
            *text += number;
            *text += ' ';
        } else if (i % 10 == 0) {
            *text += ' ';
        }
        *text += residue(state);
    }
    *text += "*\n";
}

// Appends n residues and the "*" on one line.
static void appendoneline(std::string *text, uint64_t *state, int n)
{
    for (int i = 0; i < n; ++i)
        *text += residue(state);
    *text += "*\n";
}

// Appends the identifier line and the title line of entry number entry.
static void appendheader(std::string *text, uint64_t *state, long long entry)
{
    // Identifier: a form accepted everywhere, at most 19 characters.
    *text += below(state, 5) == 0 ? ">F1;" : ">P1;";
    for (int i = between(state, 1, 4); i > 0; --i)
        *text += static_cast<char>('A' + below(state, 26));
    std::string number = std::to_string(entry % 1000000);
    text->append(6 - number.size(), '0');
    *text += number;
    *text += '\n';

    // Title: what the protein is, from what, sometimes a fragment.
    *text += pick(state, proteins);
    *text += " - ";
    *text += pick(state, organisms);
    if (below(state, 8) == 0)
        *text += " (fragment)";
    *text += '\n';
}

pirsummary writepir(FILE *out, long long bytes, uint64_t seed, pirshape shape)
{
    uint64_t state = seed;
    pirsummary summary{0, 0, 0};
    std::string text;
    while (summary.bytes < bytes) {
        text.clear();
        appendheader(&text, &state, summary.entries);
        int n;
        switch (shape) {
        case pirshape::numbered:
            // About 370 residues: with the two header lines, about 490 bytes.
            n = between(&state, 300, 440);
            appendnumbered(&text, &state, n);
            break;
        case pirshape::longline:
            n = between(&state, 5500, 6500);
            appendoneline(&text, &state, n);
            break;
        case pirshape::mixed:
        default: {
            // Lengths: mostly a few hundred, some thousands, none over 7998.
            int kind = below(&state, 100);
            n = kind < 45 ? between(&state, 30, 400)
              : kind < 85 ? between(&state, 400, 1000)
              : kind < 97 ? between(&state, 1000, 3000)
                          : between(&state, 3000, 7998);
            appendbody(&text, &state, n);
            if (below(&state, 4) == 0)
                text += '\n'; // some files part their entries by an empty line
            break;
        }
        }

        fwrite(text.data(), 1, text.size(), out);
        ++summary.entries;
        summary.residues += n;
        summary.bytes += static_cast<long long>(text.size());
    }
    return summary;
}
