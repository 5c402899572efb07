// The output file written whole or not at all (QVoutputopen, commit,
// abandon, remove), in a folder of the test's own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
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

TEST(OutputFile, CommitPutsTheFileInPlace)
{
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
    // A rename that fails (a folder stands at the path): the temporary goes.
    const std::string target = dir.at("taken");
    ASSERT_EQ(0, mkdir(target.c_str(), 0755));
    ASSERT_EQ(0, mkdir((target + "/inside").c_str(), 0755));
    ASSERT_EQ(1, QVoutputopen(&output, target.c_str()));
    writeall(output.fd, "x");
    EXPECT_EQ(0, QVoutputcommit(&output));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(std::set<std::string>{"taken"}, dir.names());
}

// What a signal handler calls: the temporary file goes, the record stays
// for the process to end with.
TEST(OutputFile, RemoveTakesOnlyTheTemporaryFile)
{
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
