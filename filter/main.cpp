// pirclean: reads sequence entries from files or standard input and writes
// each in PIR form: ">P1;" + identifier, the title line, the body's letters
// and "*". The command line is read in options.cpp, the entries filtered in
// run.cpp; here the output is opened, written through a sink and checked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filter/filter.h"
#include "filter/options.h"
#include "qvutil/qvutil.h"
#include "seqio/seqio.h"

// Where -o writes until the run has succeeded (a file beside the one asked
// for, renamed over it at the end), which an interrupted run removes
// before it dies.
static QVoutput *volatile interruptedoutput = nullptr;

// The signals whose default action ends the process, beside the real-time
// ones; SIGKILL alone cannot be caught.
static const int endingsignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,   SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS, SIGSTKFLT, SIGPWR};

// What each signal did before the handler took it: a sanitizer's report
// of a fault runs after the handler, as it would have without it.
static struct sigaction previousaction[NSIG];

static void addendingsignals(sigset_t *set)
{
    for (int signalnumber : endingsignals)
        sigaddset(set, signalnumber);
    for (int signalnumber = SIGRTMIN; signalnumber <= SIGRTMAX; ++signalnumber)
        sigaddset(set, signalnumber);
}

// Whether signalnumber comes from a fault of the instruction the process
// ran (a bad address), which returning from the handler meets again.
static bool fromfault(int signalnumber, const siginfo_t *info)
{
    switch (signalnumber) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGTRAP: case SIGSYS:
        return info != nullptr && info->si_code > 0;
    default:
        return false;
    }
}

// An interrupted run leaves no temporary file behind and then dies by the
// same signal, so that the shell sees it; a fault meets the action it had
// before (a sanitizer's report) when the handler returns.
static void endbysignal(int signalnumber, siginfo_t *info, void *)
{
    const QVoutput *output = interruptedoutput;
    if (output != nullptr)
        QVoutputremove(output);
    sigaction(signalnumber, &previousaction[signalnumber], nullptr);
    if (!fromfault(signalnumber, info))
        raise(signalnumber);
}

// A run that ends the process on the way (a failed allocation) leaves no
// temporary file either.
static void removeleftover()
{
    const QVoutput *output = interruptedoutput;
    if (output != nullptr)
        QVoutputremove(output);
}

// Removes the temporary file on every signal that ends a run, except those
// the process was started to ignore (nohup), and at an early exit.
static void cleanuponsignals()
{
    atexit(removeleftover);
    sigset_t set;
    sigemptyset(&set);
    addendingsignals(&set);
    for (int signalnumber = 1; signalnumber < NSIG; ++signalnumber) {
        struct sigaction old;
        if (sigismember(&set, signalnumber) != 1 || sigaction(signalnumber, nullptr, &old) != 0 ||
            old.sa_handler == SIG_IGN)
            continue;
        previousaction[signalnumber] = old;
        struct sigaction action = {};
        action.sa_sigaction = endbysignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(signalnumber, &action, nullptr);
    }
}

// Holds the ending signals back (true) or lets them come (false), around
// the steps that make the temporary file the output or remove it.
static void holdsignals(bool hold, sigset_t *saved)
{
    if (hold) {
        sigset_t set;
        sigemptyset(&set);
        addendingsignals(&set);
        sigprocmask(SIG_BLOCK, &set, saved);
    } else {
        sigprocmask(SIG_SETMASK, saved, nullptr);
    }
}

static FILE *openoutput(QVoutput *output, const char *path)
{
    sigset_t saved;
    holdsignals(true, &saved);
    if (!QVoutputopen(output, path)) {
        fprintf(stderr, "pirclean: %s: %s\n", path, strerror(errno));
        exit(1);
    }
    interruptedoutput = output;
    cleanuponsignals();
    holdsignals(false, &saved);
    FILE *out = fdopen(output->fd, "w");
    if (out == nullptr) {
        fprintf(stderr, "pirclean: %s: %s\n", path, strerror(errno));
        holdsignals(true, &saved);
        QVoutputabandon(output);
        interruptedoutput = nullptr;
        exit(1);
    }
    return out;
}

// Output in large writes into a pipe: the pipe enlarged to 1 MiB and writes
// of its size, so that the reader at the other end takes the output in few
// steps. Into a pipe that cannot grow, writes stay at the pipe's size
// (larger ones only wait on the reader). The reader at the other end needs
// a processor of its own, so input is read ahead on a second thread only
// with three or more (input's option). A terminal keeps its line
// buffering, so output shows entry by entry.
static void setupoutput(FILE *out, QVsourceoptions *input)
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
        input->readaheadcpus = 3;
        int piped = fcntl(fd, F_SETPIPE_SZ, static_cast<int>(sizeof buffer));
        if (piped < 0)
            piped = fcntl(fd, F_GETPIPE_SZ);
        size = piped > 0 && static_cast<size_t>(piped) < sizeof buffer ? static_cast<size_t>(piped) : sizeof buffer;
    }
    setvbuf(out, buffer, _IOFBF, size);
}

// Standard output that is a regular file also read as an input would take
// in its own output (`pirclean f >> f` grows without end): refused before
// anything is read or written, as cat refuses it. With -o the output goes
// in place only once every input was read. Returns true when refused.
static bool inputisoutput(const commandline *line)
{
    struct stat out;
    if (line->output != nullptr || fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    bool same = false;
    for (int i = 0; i < (line->pathcount > 0 ? line->pathcount : 1); ++i) {
        const char *path = line->pathcount > 0 ? line->paths[i] : "-";
        const bool standard = strcmp(path, "-") == 0;
        struct stat in;
        if ((standard ? fstat(STDIN_FILENO, &in) : stat(path, &in)) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino) {
            fprintf(stderr, "pirclean: %s: input file is output file\n", standard ? "standard input" : path);
            same = true;
        }
    }
    return same;
}

int main(int argc, char **argv)
{
    commandline line;
    parsecommandline(argc, argv, &line);
    if (line.request == HELP_REQUEST)
        return showhelp();
    if (line.request == VERSION_REQUEST)
        return showversion();

    // The list of names is read before any input, so that a list that
    // cannot be read fails the run at once.
    namelist names = {};
    if (line.ids != nullptr) {
        if (!loadnamelist(&names, line.ids, line.excludeids)) {
            fprintf(stderr, "pirclean: %s: %s\n", line.ids, strerror(errno));
            return 1;
        }
        line.options.names = &names;
    }
    if (inputisoutput(&line)) {
        freenamelist(&names);
        return 1;
    }
    const char *output = line.output;
    QVoutput target = {};
    FILE *out = output != nullptr ? openoutput(&target, output) : stdout;
    setupoutput(out, &line.options.input);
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
        target.fd = -1; // fclose closed it
        sigset_t saved;
        holdsignals(true, &saved);
        if (status == 0 && !QVoutputcommit(&target)) {
            fprintf(stderr, "pirclean: %s: %s\n", output, strerror(errno));
            status = 1;
        }
        if (status != 0)
            QVoutputabandon(&target);
        interruptedoutput = nullptr;
        holdsignals(false, &saved);
        if (target.partial)
            fprintf(stderr, "pirclean: %s: written in part, the run failed\n", output);
        else if (status != 0)
            fprintf(stderr, "pirclean: %s: not written, the run failed\n", output);
    }
    freenamelist(&names);
    return status;
}
