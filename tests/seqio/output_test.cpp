// The output file written whole or not at all (QVoutputopen, commit,
// abandon, remove), in a folder of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "seqio/seqio.h"

namespace {

// A new empty folder, removed with what it holds at the end.
struct folder {
    std::string path;
    folder()
    {
        char name[] = "/tmp/pirclean-output-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const char *name) const { return path + "/" + name; }
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        if (DIR *d = opendir(path.c_str())) {
            while (const dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    found.insert(e->d_name);
            closedir(d);
        }
        return found;
    }
};

std::string contents(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeall(int fd, const std::string &text)
{
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
}

// The new file named beside the target from the start, as on systems
// without files that have no name, while it lives.
struct namedtemporaries {
    namedtemporaries() { setenv("PIRCLEAN_OUTPUT_NAMED", "1", 1); }
    ~namedtemporaries() { unsetenv("PIRCLEAN_OUTPUT_NAMED"); }
};

TEST(OutputFile, CommitPutsTheFileInPlace)
{
    namedtemporaries named;
    folder dir;
    const std::string target = dir.at("out.pir");
    std::ofstream(target) << "old\n";
    const mode_t mask = umask(022);
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    umask(mask);
    EXPECT_EQ(target, output.path);
    ASSERT_NE(nullptr, output.temporary);
    // Written beside the target, which keeps what it held meanwhile.
    EXPECT_EQ(0, std::string(output.temporary).rfind(target + ".", 0)) << output.temporary;
    EXPECT_EQ((std::set<std::string>{"out.pir", std::string(output.temporary).substr(dir.path.size() + 1)}),
              dir.names());
    writeall(output.fd, ">P1;a\n\nAC*\n");
    EXPECT_EQ("old\n", contents(target));
    ASSERT_EQ(1, QVoutputcommit(&output));
    EXPECT_EQ(-1, output.fd);
    EXPECT_EQ(nullptr, output.temporary);
    EXPECT_EQ(">P1;a\n\nAC*\n", contents(target));
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    struct stat status;
    ASSERT_EQ(0, stat(target.c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 0777u) << "made as open(2) makes a file under umask 022";
}

// Where the system makes files without a name, the new file has none
// until the commit: nothing stands beside the target while it is written,
// so that nothing is left whatever ends the process.
TEST(OutputFile, NewFileHasNoNameUntilTheCommit)
{
    folder dir;
    const std::string kept = dir.at("out.pir"), fresh = dir.at("new.pir");
    std::ofstream(kept) << "old\n";
    const mode_t mask = umask(022);
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, kept.c_str()));
    umask(mask);
    ASSERT_LE(0, output.unnamed) << "this system makes no file without a name";
    EXPECT_EQ(nullptr, output.temporary);
    writeall(output.fd, ">P1;a\n\nAC*\n");
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    EXPECT_EQ("old\n", contents(kept));
    ASSERT_EQ(1, QVoutputcommit(&output));
    EXPECT_EQ(-1, output.unnamed);
    EXPECT_EQ(">P1;a\n\nAC*\n", contents(kept));
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    struct stat status;
    ASSERT_EQ(0, stat(kept.c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 0777u) << "the old file's bits";
    // A new path, abandoned: nothing was ever named.
    ASSERT_EQ(1, QVoutputopen(&output, fresh.c_str()));
    writeall(output.fd, "half");
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    QVoutputabandon(&output);
    EXPECT_EQ(-1, output.unnamed);
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
}

TEST(OutputFile, AbandonLeavesThePathAsItWas)
{
    folder dir;
    const std::string kept = dir.at("kept.pir"), fresh = dir.at("new.pir");
    std::ofstream(kept) << "what was there\n";
    for (const std::string &target : {kept, fresh}) {
        QVoutput output;
        ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
        writeall(output.fd, "half an entry");
        errno = EIO;
        QVoutputabandon(&output);
        EXPECT_EQ(EIO, errno) << "abandon keeps errno";
        EXPECT_EQ(-1, output.fd);
    }
    EXPECT_EQ("what was there\n", contents(kept));
    EXPECT_EQ(std::set<std::string>{"kept.pir"}, dir.names());
}

// A caller that wrapped the descriptor in a stream closes it itself.
TEST(OutputFile, CommitAfterTheCallerClosedTheDescriptor)
{
    folder dir;
    const std::string target = dir.at("out.fa");
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    FILE *stream = fdopen(output.fd, "w");
    ASSERT_NE(nullptr, stream);
    fputs(">a\nAC\n", stream);
    ASSERT_EQ(0, fclose(stream));
    output.fd = -1;
    ASSERT_EQ(1, QVoutputcommit(&output));
    EXPECT_EQ(">a\nAC\n", contents(target));
}

TEST(OutputFile, FailuresLeaveNoTemporaryFile)
{
    folder dir;
    // No folder to write in: nothing made.
    QVoutput output;
    EXPECT_EQ(0, QVoutputopen(&output, dir.at("missing/out.pir").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, output.temporary);
    // A rename that fails (a folder made at the path after the open): the
    // temporary goes.
    const std::string target = dir.at("taken");
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    ASSERT_EQ(0, mkdir(target.c_str(), 0755));
    ASSERT_EQ(0, mkdir((target + "/inside").c_str(), 0755));
    writeall(output.fd, "x");
    EXPECT_EQ(0, QVoutputcommit(&output));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(std::set<std::string>{"taken"}, dir.names());
}

// A folder is refused at the open, before a caller reads anything.
TEST(OutputFile, FolderIsRefused)
{
    folder dir;
    ASSERT_EQ(0, mkdir(dir.at("sub").c_str(), 0755));
    ASSERT_EQ(0, symlink("sub", dir.at("link").c_str()));
    for (const char *name : {"sub", "link", "sub/"}) {
        QVoutput output;
        EXPECT_EQ(0, QVoutputopen(&output, dir.at(name).c_str())) << name;
        EXPECT_EQ(EISDIR, errno) << name;
    }
    EXPECT_EQ((std::set<std::string>{"sub", "link"}), dir.names());
}

// Opens, writes text, commits. Returns whether all of it succeeded.
bool writeoutput(const std::string &path, const std::string &text)
{
    QVoutput output;
    if (QVoutputopen(&output, path.c_str()) != 1)
        return false;
    const bool written = write(output.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) {
        QVoutputabandon(&output);
        return false;
    }
    return QVoutputcommit(&output) == 1;
}

// A device is written in place: it stays a device, and takes the bytes.
TEST(OutputFile, DeviceIsWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a device needs root";
    folder dir;
    const std::string null = dir.at("null");
    ASSERT_EQ(0, mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)));
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, null.c_str()));
    EXPECT_EQ(nullptr, output.temporary);
    writeall(output.fd, ">P1;a\n\nAC*\n");
    ASSERT_EQ(1, QVoutputcommit(&output));
    struct stat status;
    ASSERT_EQ(0, stat(null.c_str(), &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(makedev(1, 3), status.st_rdev);
    EXPECT_EQ(std::set<std::string>{"null"}, dir.names());
}

// A FIFO is written in place: its reader gets the bytes as they come.
TEST(OutputFile, FifoIsWrittenInPlace)
{
    folder dir;
    const std::string fifo = dir.at("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::string got;
    std::thread reader([&] { got = contents(fifo); });
    EXPECT_TRUE(writeoutput(fifo, ">a\nAC\n"));
    reader.join();
    EXPECT_EQ(">a\nAC\n", got);
    struct stat status;
    ASSERT_EQ(0, lstat(fifo.c_str(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A symbolic link is followed, through a chain and relative to the link's
// folder, to a file that is there or yet to be made; the links stay.
TEST(OutputFile, SymbolicLinkIsFollowed)
{
    namedtemporaries named;
    folder dir;
    ASSERT_EQ(0, mkdir(dir.at("sub").c_str(), 0755));
    std::ofstream(dir.at("sub/real")) << "old\n";
    ASSERT_EQ(0, symlink("real", dir.at("sub/first").c_str()));
    ASSERT_EQ(0, symlink("sub/first", dir.at("second").c_str()));
    ASSERT_EQ(0, symlink("sub/absent", dir.at("dangling").c_str()));
    const struct {
        const char *link, *file;
    } rows[] = {{"second", "sub/real"}, {"sub/first", "sub/real"}, {"dangling", "sub/absent"}};
    for (const auto &row : rows) {
        QVoutput output;
        ASSERT_EQ(1, QVoutputopen(&output, dir.at(row.link).c_str())) << row.link;
        EXPECT_EQ(0, std::string(output.temporary).rfind(dir.at(row.file) + ".", 0)) << output.temporary;
        writeall(output.fd, row.link);
        ASSERT_EQ(1, QVoutputcommit(&output)) << row.link;
        struct stat status;
        ASSERT_EQ(0, lstat(dir.at(row.link).c_str(), &status));
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << row.link;
        EXPECT_EQ(row.link, contents(dir.at(row.file)));
    }
    EXPECT_EQ((std::set<std::string>{"sub", "second", "dangling"}), dir.names());
    ASSERT_EQ(0, symlink("loop", dir.at("loop").c_str()));
    QVoutput output;
    EXPECT_EQ(0, QVoutputopen(&output, dir.at("loop").c_str()));
    EXPECT_EQ(ELOOP, errno);
}

// The file replaced keeps its permission bits, owner and group.
TEST(OutputFile, ReplacedFileKeepsModeAndOwner)
{
    folder dir;
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
    } rows[] = {{0600, geteuid(), getegid()}, {0640, 1234, 2345}, {0444, 0, 0}, {02750, 4321, 1234}};
    for (const auto &row : rows) {
        const std::string target = dir.at("out.pir");
        std::ofstream(target) << "old\n";
        if (chown(target.c_str(), row.owner, row.group) != 0 || chmod(target.c_str(), row.mode) != 0)
            GTEST_SKIP() << "giving a file away needs root";
        ASSERT_TRUE(writeoutput(target, ">a\nAC\n"));
        struct stat status;
        ASSERT_EQ(0, stat(target.c_str(), &status));
        EXPECT_EQ(row.mode, status.st_mode & 07777u) << std::oct << row.mode;
        EXPECT_EQ(row.owner, status.st_uid) << std::oct << row.mode;
        EXPECT_EQ(row.group, status.st_gid) << std::oct << row.mode;
        EXPECT_EQ(">a\nAC\n", contents(target));
    }
}

// A file of several hard links is written in place once the output is
// whole: every link sees the new bytes, and the old until the commit.
TEST(OutputFile, HardLinksStay)
{
    folder dir;
    const std::string target = dir.at("out.pir"), other = dir.at("other.pir");
    std::ofstream(target) << "a longer old text than the new\n";
    ASSERT_EQ(0, link(target.c_str(), other.c_str()));
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    EXPECT_EQ(nullptr, output.temporary);
    writeall(output.fd, ">a\nAC\n");
    EXPECT_EQ("a longer old text than the new\n", contents(other));
    EXPECT_EQ((std::set<std::string>{"out.pir", "other.pir"}), dir.names()) << "the staging file has no name";
    ASSERT_EQ(1, QVoutputcommit(&output));
    EXPECT_FALSE(output.partial);
    EXPECT_EQ(">a\nAC\n", contents(other));
    struct stat status;
    ASSERT_EQ(0, stat(target.c_str(), &status));
    EXPECT_EQ(2u, status.st_nlink);
    // Abandoned, the links keep what they held.
    ASSERT_EQ(1, QVoutputopen(&output, other.c_str()));
    writeall(output.fd, "half");
    QVoutputabandon(&output);
    EXPECT_EQ(">a\nAC\n", contents(target));
}

// A name of 249 to 255 bytes, too long for the suffix: a temporary of the
// name cut short, in the same folder.
TEST(OutputFile, LongNameIsWritten)
{
    namedtemporaries named;
    folder dir;
    for (size_t length = 248; length <= 255; ++length) {
        const std::string name(length, 'n');
        const std::string target = dir.at(name.c_str());
        std::ofstream(target) << "old\n";
        QVoutput output;
        ASSERT_EQ(1, QVoutputopen(&output, target.c_str())) << length << ": " << strerror(errno);
        ASSERT_NE(nullptr, output.temporary);
        EXPECT_LE(strlen(output.temporary) - dir.path.size() - 1, 255u) << "the temporary's name fits the folder";
        writeall(output.fd, name);
        ASSERT_EQ(1, QVoutputcommit(&output)) << length;
        EXPECT_EQ(name, contents(target));
        EXPECT_EQ(std::set<std::string>{name}, dir.names());
        unlink(target.c_str());
    }
    QVoutput output;
    EXPECT_EQ(0, QVoutputopen(&output, dir.at(std::string(256, 'n').c_str()).c_str()));
    EXPECT_EQ(ENAMETOOLONG, errno);
}

// In a folder that takes no new file, a file that may be written is
// written in place once the output is whole; a new one cannot be made.
// Run as another user, for whom the folder's mode counts.
TEST(OutputFile, FolderThatTakesNoNewFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    folder dir;
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0555));
    const std::string target = dir.at("out.pir");
    std::ofstream(target) << "old\n";
    ASSERT_EQ(0, chown(target.c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        if (!writeoutput(target, ">a\nAC\n"))
            _exit(11);
        QVoutput output;
        if (QVoutputopen(&output, dir.at("new.pir").c_str()) != 0 || errno != EACCES)
            _exit(12);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(">a\nAC\n", contents(target));
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    struct stat after;
    ASSERT_EQ(0, stat(target.c_str(), &after));
    EXPECT_EQ(65534u, after.st_uid);
    EXPECT_EQ(0640u, after.st_mode & 07777u);
}

// What a signal handler calls: the temporary file goes, the record stays
// for the process to end with.
TEST(OutputFile, RemoveTakesOnlyTheTemporaryFile)
{
    namedtemporaries named;
    folder dir;
    const std::string target = dir.at("out.pir");
    std::ofstream(target) << "old\n";
    QVoutput output;
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    QVoutputremove(&output);
    EXPECT_EQ(std::set<std::string>{"out.pir"}, dir.names());
    EXPECT_EQ("old\n", contents(target));
    EXPECT_NE(nullptr, output.temporary);
    QVoutputabandon(&output);
}

} // namespace
