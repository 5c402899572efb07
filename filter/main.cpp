// pirclean: reads sequence entries from files or standard input and writes
// each in PIR form: ">P1;" + identifier, the title line, the body's letters
// and "*". The command line is read in options.cpp, the entries filtered in
// run.cpp; here the output is opened, written through a sink and checked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filter/filter.h"
#include "filter/options.h"
#include "qvutil/qvutil.h"
#include "seqio/seqio.h"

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
    commandline line;
    parsecommandline(argc, argv, &line);
    if (line.request == HELP_REQUEST)
        return showhelp();
    if (line.request == VERSION_REQUEST)
        return showversion();

    const char *output = line.output;
    outputfile file = {output, nullptr};
    FILE *out = output != nullptr ? openoutput(&file) : stdout;
    setupoutput(out);
    QVsink sink;
    QVsinkfile(&sink, out);

    int status = filterpaths(line.pathcount, line.paths, &sink, &line.options);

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
