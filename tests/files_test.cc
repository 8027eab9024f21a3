// The file services: which files open for reading, the same file under
// two names, and the temporary file that becomes a file only when whole.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/files.h"
#include "helpers.h"

namespace {

namespace fs = std::filesystem;

class Files : public InScratch {};

// Only a regular file opens for reading, a link to one included; anything
// else is refused at once with its reason, a FIFO without a writer too.
TEST_F(Files, OpenReadOnlyRegularFiles)
{
    writefile("plain", "a*1a\n");
    ASSERT_EQ(symlink("plain", "link"), 0);
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const struct {
        const char *name;
        const char *why;   // null: it opens
    } cases[] = {
        {"plain", nullptr},
        {"link", nullptr},
        {"folder", "is a directory"},
        {"fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"missing", "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *why = nullptr;
        FILE *fp = openread(c.name, &why);
        if (!c.why) {
            ASSERT_NE(fp, nullptr) << why;
            fclose(fp);
        } else {
            EXPECT_EQ(fp, nullptr);
            EXPECT_STREQ(why, c.why);
        }
    }
}

TEST_F(Files, SameFileUnderAnotherName)
{
    writefile("TOPO.DIC", "a*1a\n");
    writefile("other", "a*1a\n");
    ASSERT_EQ(symlink("TOPO.DIC", "soft"), 0);
    ASSERT_EQ(link("TOPO.DIC", "hard"), 0);
    FILE *fp = openread("TOPO.DIC");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(samefile(fp, "TOPO.DIC"));
    EXPECT_TRUE(samefile(fp, "soft"));
    EXPECT_TRUE(samefile(fp, "hard"));
    EXPECT_FALSE(samefile(fp, "other"));
    EXPECT_FALSE(samefile(fp, "missing"));
    fclose(fp);
}

// A signal that ends the process while the temporary file exists removes
// it: the process ends by that signal, and neither the copy nor its target
// is left in the folder.
TEST_F(Files, InterruptLeavesNoTemporaryFile)
{
    int names[2];
    ASSERT_EQ(pipe(names), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char tmp[PATHMAX];
        FILE *fp = tempcreate("OUT.DIC", tmp, sizeof tmp);
        if (!fp || fputs("a*1a\n", fp) == EOF || fflush(fp) != 0)
            _exit(1);
        if (write(names[1], tmp, strlen(tmp)) < 0)
            _exit(1);
        raise(SIGINT);
        _exit(2);
    }
    close(names[1]);
    char tmp[PATHMAX] = "";
    ssize_t got = read(names[0], tmp, sizeof tmp - 1);
    close(names[0]);
    int status;
    waitpid(pid, &status, 0);
    ASSERT_GT(got, 0) << "the copy was made";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_FALSE(fs::exists(tmp)) << tmp;
    EXPECT_FALSE(fs::exists("OUT.DIC"));
}

} // namespace
