// pirclean: reads sequence entries from files or standard input and writes
// each in PIR form: ">P1;" + identifier, the title line, the body's letters
// and "*".
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filter/filter.h"
#include "params/params.h"
#include "qvutil/qvutil.h"
#include "qvutil/version.h"
#include "seqio/seqio.h"

static const char usage[] =
    "Usage: pirclean [OPTION]... [FILE]...\n"
    "Write the sequence entries of each FILE (standard input when there is none,\n"
    "or for -) in PIR form: \">P1;\" and the identifier, the title line, and the\n"
    "letters of the body on one line closed by \"*\". Compressed input (gzip,\n"
    "zstd, xz, bzip2) is recognised by its first bytes.\n"
    "\n"
    "      --from FORMAT    what the input holds: pir (the default) or fasta\n"
    "      --to FORMAT      what to write: pir (the default) or fasta\n"
    "  -w, --width N        residues per output line, 0 for one line (default 0\n"
    "                       for PIR, 60 for FASTA)\n"
    "      --keep-gaps      keep the gap marks \"-\", \".\" and \"/\" in the bodies\n"
    "      --keep-type      keep the two-letter type code of \">XX;\" lines (P1 when\n"
    "                       there is none)\n"
    "      --type CODE      write the two-letter type code CODE for every entry\n"
    "      --modeller       write MODELLER's \"sequence:ID:::::::0.00: 0.00\" as the\n"
    "                       title line, unless the title is a MODELLER line already\n"
    "  -o, --output FILE    write to FILE instead of standard output; FILE is\n"
    "                       written only when the run succeeds\n"
    "      --max-length N   residues kept per entry (default 7998)\n"
    "      --max-title N    characters kept of a title line (default 499)\n"
    "      --max-id N       characters kept of an identifier line, \">\" included\n"
    "                       (default 19)\n"
    "  -p, --params FILE    read the limits from a parameter file (MAX_SEQ_LEN,\n"
    "                       MAX_TITLE_LEN, MAX_ID_LEN); options given here win\n"
    "      --strict         exit with status 1 when any entry was cut or repaired\n"
    "  -s, --stats          write a summary line to standard error at the end\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every entry was written; 1 when an entry was lost, an\n"
    "input could not be read or the output not written (or, with --strict, an\n"
    "entry was cut or repaired); 2 for a usage error.\n";

// Ends the run as a usage error: what was wrong, and where help is.
[[noreturn]] static void usageerror(const char *format, const char *what)
{
    fputs("pirclean: ", stderr);
    fprintf(stderr, format, what);
    fputs("\nTry 'pirclean --help' for more information.\n", stderr);
    exit(2);
}

// A number given on the command line: a whole number from least to most.
static int numbervalue(const char *option, const char *text, long least, long most)
{
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < least || value > most) {
        fprintf(stderr, "pirclean: invalid number for %s: '%s' (a whole number from %ld to %ld)\n", option, text,
                least, most);
        fputs("Try 'pirclean --help' for more information.\n", stderr);
        exit(2);
    }
    return static_cast<int>(value);
}

// A limit given on the command line: a whole number from 1 to most.
static int limitvalue(const char *option, const char *text, long most)
{
    return numbervalue(option, text, 1, most);
}

// A format given on the command line: true for fasta, false for pir.
static bool formatvalue(const char *option, const char *text)
{
    if (strcmp(text, "pir") != 0 && strcmp(text, "fasta") != 0) {
        fprintf(stderr, "pirclean: invalid format for %s: '%s' (pir or fasta)\n", option, text);
        fputs("Try 'pirclean --help' for more information.\n", stderr);
        exit(2);
    }
    return strcmp(text, "fasta") == 0;
}

// Where -o writes until the run has succeeded: a file beside the one asked
// for, renamed over it at the end, so a failed run never leaves a
// half-written file under the name asked for.
struct outputfile {
    const char *path;
    char *temporary;
};

static FILE *openoutput(outputfile *file)
{
    const size_t length = strlen(file->path);
    file->temporary = static_cast<char *>(malloc(length + sizeof ".XXXXXX"));
    mcheck(file->temporary, "No space for the output file's name");
    memcpy(file->temporary, file->path, length);
    memcpy(file->temporary + length, ".XXXXXX", sizeof ".XXXXXX");
    int fd = mkstemp(file->temporary);
    if (fd < 0) {
        fprintf(stderr, "pirclean: %s: %s\n", file->path, strerror(errno));
        exit(1);
    }
    // The permissions a file made by the usual open would have.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        fprintf(stderr, "pirclean: %s: %s\n", file->path, strerror(errno));
        unlink(file->temporary);
        exit(1);
    }
    return out;
}

// Output in large writes into a pipe: the pipe enlarged to 1 MiB and writes
// of its size, so that the reader at the other end takes the output in few
// steps. Into a pipe that cannot grow, writes stay at the pipe's size
// (larger ones only wait on the reader). The reader at the other end needs
// a processor of its own, so input is read ahead on a second thread only
// with three or more. A terminal keeps its line buffering, so output shows
// entry by entry.
static void setupoutput(FILE *out)
{
    static char buffer[1 << 20];
    const int fd = fileno(out);
    if (isatty(fd))
        return;
    // Into files and devices 64 KiB: a larger buffer only falls out of the
    // processor's caches.
    size_t size = 1 << 16;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        seqreadaheadcpus += 1;
        int piped = fcntl(fd, F_SETPIPE_SZ, static_cast<int>(sizeof buffer));
        if (piped < 0)
            piped = fcntl(fd, F_GETPIPE_SZ);
        size = piped > 0 && static_cast<size_t>(piped) < sizeof buffer ? static_cast<size_t>(piped) : sizeof buffer;
    }
    setvbuf(out, buffer, _IOFBF, size);
}

int main(int argc, char **argv)
{
    enum { MAX_LENGTH = 256, MAX_TITLE, MAX_ID, STRICT, FROM, TO, KEEP_GAPS_OPTION, KEEP_TYPE, TYPE, MODELLER };
    static const option longoptions[] = {
        {"output", required_argument, nullptr, 'o'},  {"max-length", required_argument, nullptr, MAX_LENGTH},
        {"max-title", required_argument, nullptr, MAX_TITLE}, {"max-id", required_argument, nullptr, MAX_ID},
        {"params", required_argument, nullptr, 'p'},  {"strict", no_argument, nullptr, STRICT},
        {"stats", no_argument, nullptr, 's'},         {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},       {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},       {"width", required_argument, nullptr, 'w'},
        {"keep-gaps", no_argument, nullptr, KEEP_GAPS_OPTION}, {"keep-type", no_argument, nullptr, KEEP_TYPE},
        {"type", required_argument, nullptr, TYPE},   {"modeller", no_argument, nullptr, MODELLER},
        {nullptr, 0, nullptr, 0},
    };
    filteroptions options = {};
    options.width = -1;
    const char *output = nullptr;
    const char *params = nullptr;
    int maxlength = 0, maxtitle = 0, maxid = 0; // 0: not given
    opterr = 0; // the messages below name the program as "pirclean"
    for (int c; (c = getopt_long(argc, argv, ":o:p:w:shV", longoptions, nullptr)) != -1;) {
        switch (c) {
        case 'o': output = optarg; break;
        case 'p': params = optarg; break;
        case MAX_LENGTH: maxlength = limitvalue("--max-length", optarg, INT_MAX - 2); break;
        case MAX_TITLE: maxtitle = limitvalue("--max-title", optarg, INT_MAX - 1); break;
        case MAX_ID: maxid = limitvalue("--max-id", optarg, INT_MAX - 1); break;
        case STRICT: options.strict = true; break;
        case FROM: options.from = formatvalue("--from", optarg) ? FASTA_ENTRIES : PIR_ENTRIES; break;
        case TO: options.tofasta = formatvalue("--to", optarg); break;
        case 'w': options.width = numbervalue("--width", optarg, 0, INT_MAX); break;
        case KEEP_GAPS_OPTION: options.keep = KEEP_GAPS; break;
        case KEEP_TYPE: options.keeptype = true; break;
        case TYPE:
            if (strlen(optarg) != 2 || optarg[0] == ';' || optarg[1] == ';' || isspace(static_cast<unsigned char>(optarg[0])) ||
                isspace(static_cast<unsigned char>(optarg[1])))
                usageerror("invalid type code '%s' (two characters, such as P1 or DL)", optarg);
            options.type = optarg;
            break;
        case MODELLER: options.modeller = true; break;
        case 's': options.stats = true; break;
        case 'h': fputs(usage, stdout); return fflush(stdout) == 0 ? 0 : 1;
        case 'V':
            fputs("pirclean " PIRCLEAN_VERSION "\n"
                  "Copyright (c) 2026 the pirclean authors.\n",
                  stdout);
            printf("Compressed input: %s\n", seqdecoders[0] != '\0' ? seqdecoders : "none");
            fputs("MIT licence: see the LICENSE file that comes with it.\n", stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        case ':': usageerror("option '%s' needs a value", argv[optind - 1]);
        default:
            if (optopt != 0) {
                const char shortoption[] = {'-', static_cast<char>(optopt), '\0'};
                usageerror("unknown option '%s'", shortoption);
            }
            usageerror("unknown option '%s'", argv[optind - 1]);
        }
    }

    // The limits: the parameter file's, then the command line's.
    if (params != nullptr) {
        FILE *file = fopen(params, "r");
        if (file == nullptr) {
            fprintf(stderr, "pirclean: %s: %s\n", params, strerror(errno));
            return 1;
        }
        fclose(file);
        getpars(params);
    }
    if (maxlength > 0)
        MAXslen = maxlength + 2;
    if (maxtitle > 0)
        MAXtlen = maxtitle + 1;
    if (maxid > 0)
        MAXilen = maxid + 1;

    outputfile file = {output, nullptr};
    FILE *out = output != nullptr ? openoutput(&file) : stdout;
    setupoutput(out);

    int status = filterpaths(argc - optind, argv + optind, out, &options);

    // Output that could not be written is data lost, not a success.
    if (fflush(out) != 0 || ferror(out)) {
        QVerror("Error writing output");
        status = 1;
    }
    if (output != nullptr) {
        if (fclose(out) != 0 && status == 0) {
            QVerror("Error writing output");
            status = 1;
        }
        if (status == 0 && rename(file.temporary, output) != 0) {
            fprintf(stderr, "pirclean: %s: %s\n", output, strerror(errno));
            status = 1;
        }
        if (status != 0) {
            unlink(file.temporary);
            fprintf(stderr, "pirclean: %s: not written, the run failed\n", output);
        }
        free(file.temporary);
    }
    return status;
}
