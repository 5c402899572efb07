// An output file written whole or not at all, into whatever stands at the
// path: a regular file is replaced by a new file beside it once everything
// is written; a device, FIFO or socket is written in place; a file with
// other hard links, or one whose folder takes no new file, is written in
// place once the whole output is ready.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "seqio/seqio.h"

// A new file at path's first length bytes + ".XXXXXX" (six random
// hexadecimal digits) that no other file had, made as open(2) makes one
// with mode: the umask applies, which a later chmod could only guess at
// without changing it for every thread.
// With unnamed not -1, the file without a name that descriptor holds is
// given that name instead (returns 0 when it is).
static int opentemporary(const char *path, size_t length, char *temporary, mode_t mode, int unnamed)
{
    memcpy(temporary, path, length);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned int random = 0;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
            random = static_cast<unsigned int>(getpid()) * 2654435761u + static_cast<unsigned int>(attempt) * 40503u;
        snprintf(temporary + length, 8, ".%06x", random & 0xffffffu);
        int fd;
        if (unnamed >= 0) {
            char self[40];
            snprintf(self, sizeof self, "/proc/self/fd/%d", unnamed);
            fd = linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW);
        } else {
            fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The length of path's folder part, its last '/' included (0: the
// current folder).
static size_t folderlength(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The file path names once symbolic links are followed, the last one
// possibly absent (a link to a file yet to be made): a string the caller
// frees, or null with errno set.
static char *followlinks(const char *path)
{
    char *link = static_cast<char *>(malloc(PATH_MAX));
    char *current = link != nullptr ? strdup(path) : nullptr;
    int error = current == nullptr ? ENOMEM : 0;
    for (int depth = 0; error == 0; ++depth) {
        struct stat status;
        if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        const ssize_t n = depth < 40 ? readlink(current, link, PATH_MAX - 1) : -1;
        if (n < 0) {
            error = depth < 40 ? errno : ELOOP;
            break;
        }
        // A relative link is read from the link's own folder.
        const size_t folder = link[0] == '/' ? 0 : folderlength(current);
        const size_t length = static_cast<size_t>(n);
        char *next = static_cast<char *>(malloc(folder + length + 1));
        if (next == nullptr) {
            error = ENOMEM;
            break;
        }
        memcpy(next, current, folder);
        memcpy(next + folder, link, length);
        next[folder + length] = '\0';
        free(current);
        current = next;
    }
    free(link);
    if (error != 0) {
        free(current);
        errno = error;
        return nullptr;
    }
    return current;
}

// Opens what is not a regular file (a device, a FIFO, a socket) to be
// written in place, as a shell's redirection does; a socket takes a
// connection. Returns the descriptor, or -1 with errno set.
static int openspecial(const char *path, const struct stat *status)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != ENXIO || !S_ISSOCK(status->st_mode))
        return fd;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(address.sun_path, path);
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    if (connect(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        close(sock);
        errno = error;
        return -1;
    }
    return sock;
}

// A file without a name that holds the output until it goes in place:
// in the target's folder where it may be made (the same file system),
// else in $TMPDIR or /tmp. Nothing is left behind, whatever ends the
// process. Returns the descriptor (read and write), or -1 with errno set.
static int openstagingfile(const char *target)
{
    const size_t folder = folderlength(target);
    char *name = static_cast<char *>(malloc(folder + 2));
    if (name == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(name, target, folder);
    strcpy(name + folder, folder == 0 ? "." : "");
    int fd = open(name, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    free(name);
    if (fd >= 0)
        return fd;
    const char *tmpdir = getenv("TMPDIR");
    if (tmpdir == nullptr || tmpdir[0] == '\0')
        tmpdir = "/tmp";
    fd = open(tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a name, removed at once.
    const size_t length = strlen(tmpdir);
    char *temporary = static_cast<char *>(malloc(length + sizeof "/pirclean-XXXXXX"));
    if (temporary == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(temporary, tmpdir, length);
    strcpy(temporary + length, "/pirclean-XXXXXX");
    fd = mkostemp(temporary, O_CLOEXEC);
    if (fd >= 0)
        unlink(temporary);
    const int error = errno;
    free(temporary);
    errno = error;
    return fd;
}

// Writes to a staging file, and opens target now, so that a file that
// cannot be written fails before anything is read. Returns 1, or 0 with
// errno set and nothing open.
static int openstaged(QVoutput *output, const char *target)
{
    const int inplace = open(target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (inplace < 0)
        return 0;
    const int staged = openstagingfile(target);
    const int fd = staged >= 0 ? fcntl(staged, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        const int error = errno;
        if (staged >= 0)
            close(staged);
        close(inplace);
        errno = error;
        return 0;
    }
    output->fd = fd;
    output->staged = staged;
    output->inplace = inplace;
    return 1;
}

// The new file takes the owner, group and permission bits of the one it
// replaces, as far as the process may set them; a set-user or set-group
// bit is kept only with the owner and group it was given for.
static void keepattributes(int fd, const struct stat *old)
{
    mode_t mode = old->st_mode & 07777;
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_ISGID);
    }
    fchmod(fd, mode);
}

// The new file beside target (target itself when it names no folder);
// a name too long for the suffix gets a temporary of the name cut short.
// Returns the descriptor, or -1 with errno set; *temporary is the
// caller's to free either way.
// With unnamed not -1, the file without a name it holds is named so
// instead (0 returned when it is).
static int openbeside(const char *target, mode_t mode, char **temporary, int unnamed = -1)
{
    const size_t length = strlen(target);
    *temporary = static_cast<char *>(malloc(length + sizeof ".XXXXXX"));
    if (*temporary == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    int fd = opentemporary(target, length, *temporary, mode, unnamed);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    const size_t folder = folderlength(target);
    const size_t suffix = sizeof ".XXXXXX" - 1;
    long namemax = NAME_MAX;
    if (folder > 0) {
        char *parent = strndup(target, folder);
        if (parent != nullptr) {
            const long limit = pathconf(parent, _PC_NAME_MAX);
            namemax = limit > static_cast<long>(suffix) ? limit : namemax;
            free(parent);
        }
    }
    const size_t keep = static_cast<size_t>(namemax) - suffix;
    if (length - folder <= keep) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return opentemporary(target, folder + keep, *temporary, mode, unnamed);
}

// A new file without a name in target's folder, where the system makes
// one and can name it later (through /proc/self/fd): nothing is left of
// it, whatever ends the process before the commit. Returns the
// descriptor, or -1.
static int openunnamed(const char *target, mode_t mode)
{
    // PIRCLEAN_OUTPUT_NAMED=1 takes the way of systems without such files.
    const char *named = getenv("PIRCLEAN_OUTPUT_NAMED");
    if ((named != nullptr && strcmp(named, "1") == 0) || access("/proc/self/fd", X_OK) != 0)
        return -1;
    const size_t folder = folderlength(target);
    char *name = folder > 0 ? strndup(target, folder) : strdup(".");
    if (name == nullptr)
        return -1;
    const int fd = open(name, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    free(name);
    return fd;
}

int QVoutputopen(QVoutput *output, const char *path)
{
    *output = QVoutput{path, nullptr, -1, -1, -1, nullptr, false, -1};
    if (path == nullptr || path[0] == '\0') {
        errno = path == nullptr ? EINVAL : ENOENT;
        return 0;
    }
    struct stat status;
    const bool exists = stat(path, &status) == 0;
    if (!exists && errno != ENOENT)
        return 0;
    if (exists && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return 0;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        output->fd = openspecial(path, &status);
        return output->fd >= 0 ? 1 : 0;
    }
    char *target = followlinks(path);
    if (target == nullptr)
        return 0;
    int opened = 0;
    if (exists && status.st_nlink > 1) {
        opened = openstaged(output, target);
    } else {
        // A file that is there is made 0600 until it has its owner and
        // permission bits; a new one as open(2) makes it. The new file
        // has no name until the commit where it can (the output keeps a
        // descriptor of its own, should the caller close the one it
        // writes through), else a name beside the target.
        const mode_t mode = exists ? 0600 : 0666;
        char *temporary = nullptr;
        int fd = openunnamed(target, mode);
        if (fd >= 0) {
            output->unnamed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (output->unnamed < 0) {
                close(fd);
                fd = -1;
            }
        }
        if (fd < 0)
            fd = openbeside(target, mode, &temporary);
        if (fd >= 0) {
            if (exists)
                keepattributes(fd, &status);
            output->fd = fd;
            output->temporary = temporary;
            opened = 1;
        } else {
            const int error = errno;
            free(temporary);
            errno = error;
            // A folder that takes no new file: the file there is
            // written in place once the output is whole.
            if (exists && (error == EACCES || error == EPERM || error == EROFS))
                opened = openstaged(output, target);
        }
    }
    if (opened && strcmp(target, path) != 0) {
        output->target = target;
    } else {
        const int error = errno;
        free(target);
        errno = error;
    }
    return opened;
}

// Closes the descriptor unless the caller did. Returns 0, or the errno of
// a failed close (written data may be lost: NFS, a full disk).
static int closeoutput(QVoutput *output)
{
    int error = 0;
    if (output->fd >= 0 && close(output->fd) != 0)
        error = errno;
    output->fd = -1;
    return error;
}

// Copies the staging file into the file in place, which ends with exactly
// its bytes. Returns 0 or the errno of the failure.
static int copystaged(int staged, int inplace)
{
    if (ftruncate(inplace, 0) != 0)
        return errno;
    off_t in = 0, out = 0;
    bool plain = false;
    for (;;) {
        ssize_t n = -1;
        if (!plain) {
            n = copy_file_range(staged, &in, inplace, &out, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                plain = true;
                continue;
            }
        } else {
            char buffer[1 << 16];
            n = pread(staged, buffer, sizeof buffer, in);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t put = pwrite(inplace, buffer + done, static_cast<size_t>(n - done), out);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    return put < 0 ? errno : EIO;
                done += put;
                out += put;
            }
            if (n > 0)
                in += n;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
    }
}

// Forgets the names: the handler of a signal that still reads the record
// finds no name rather than a freed one.
static void forgetnames(QVoutput *output)
{
    char *temporary = output->temporary;
    output->temporary = nullptr;
    free(temporary);
    char *target = output->target;
    output->target = nullptr;
    free(target);
}

int QVoutputcommit(QVoutput *output)
{
    int error = closeoutput(output);
    if (output->inplace >= 0) {
        if (error == 0) {
            error = copystaged(output->staged, output->inplace);
            output->partial = error != 0;
        }
        if (close(output->inplace) != 0 && error == 0) {
            error = errno;
            output->partial = true;
        }
        close(output->staged);
        output->inplace = output->staged = -1;
    } else if (output->unnamed >= 0) {
        const char *target = output->target != nullptr ? output->target : output->path;
        // Named beside the target, then renamed over it.
        char *temporary = nullptr;
        if (error == 0 && openbeside(target, 0600, &temporary, output->unnamed) != 0)
            error = errno;
        else
            output->temporary = temporary;
        if (error == 0 && rename(output->temporary, target) != 0) {
            error = errno;
            unlink(output->temporary);
        }
        if (error != 0 && output->temporary == nullptr)
            free(temporary);
        close(output->unnamed);
        output->unnamed = -1;
    } else if (output->temporary != nullptr) {
        const char *target = output->target != nullptr ? output->target : output->path;
        if (error == 0 && rename(output->temporary, target) != 0)
            error = errno;
        if (error != 0)
            unlink(output->temporary);
    }
    forgetnames(output);
    errno = error;
    return error == 0 ? 1 : 0;
}

void QVoutputabandon(QVoutput *output)
{
    const int saved = errno;
    closeoutput(output);
    if (output->unnamed >= 0) {
        close(output->unnamed);
        output->unnamed = -1;
    }
    if (output->inplace >= 0) {
        close(output->inplace);
        close(output->staged);
        output->inplace = output->staged = -1;
    }
    if (output->temporary != nullptr)
        unlink(output->temporary);
    forgetnames(output);
    errno = saved;
}

void QVoutputremove(const QVoutput *output)
{
    const int saved = errno;
    const char *temporary = output->temporary;
    if (temporary != nullptr)
        unlink(temporary);
    errno = saved;
}
