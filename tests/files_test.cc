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

// A result file is made afresh as a regular file of the folder, and
// nothing else is ever written: a link in the way is replaced, so what it
// leads to keeps what it holds; a FIFO or a folder is refused at once.
TEST_F(Files, CreateResultWritesOnlyItsOwnFile)
{
    struct row {
        const char *what;
        void (*setup)(void);
        const char *why;   // null: made
    };
    const row rows[] = {
        {"nothing there", [] {}, nullptr},
        {"an old result", [] { writefile("OUT.DOC", "old\n"); }, nullptr},
        {"a link to a file elsewhere",
         [] { writefile("elsewhere/target", "keep me\n"); ASSERT_EQ(symlink("elsewhere/target", "OUT.DOC"), 0); }, nullptr},
        {"a link to nothing", [] { ASSERT_EQ(symlink("elsewhere/nothing", "OUT.DOC"), 0); }, nullptr},
        {"a hard link",
         [] { writefile("elsewhere/target", "keep me\n"); ASSERT_EQ(link("elsewhere/target", "OUT.DOC"), 0); }, nullptr},
        {"a link to a FIFO",
         [] { ASSERT_EQ(mkfifo("elsewhere/fifo", 0600), 0); ASSERT_EQ(symlink("elsewhere/fifo", "OUT.DOC"), 0); }, nullptr},
        {"a link to a device", [] { ASSERT_EQ(symlink("/dev/null", "OUT.DOC"), 0); }, nullptr},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("OUT.DOC", 0600), 0); }, notplainwhy},
        {"a folder", [] { fs::create_directory("OUT.DOC"); }, notplainwhy},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all("elsewhere");
        fs::create_directory("elsewhere");
        fs::remove_all("OUT.DOC");
        r.setup();
        const char *why = nullptr;
        FILE *fp = createresult("OUT.DOC", &why);
        if (r.why) {
            EXPECT_EQ(fp, nullptr);
            EXPECT_STREQ(why, r.why);
            continue;
        }
        ASSERT_NE(fp, nullptr) << why;
        EXPECT_NE(fputs("new\r\n", fp), EOF);
        EXPECT_EQ(fclose(fp), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("OUT.DOC")));
        EXPECT_EQ(fs::hard_link_count("OUT.DOC"), 1u);
        EXPECT_EQ(readfile("OUT.DOC"), "new\r\n");
        if (fs::exists(fs::symlink_status("elsewhere/target"))) {
            EXPECT_EQ(readfile("elsewhere/target"), "keep me\n") << "what a link leads to is never written";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/nothing"))) << "a link to nothing makes nothing";
    }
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
        FILE *fp = tempcreate("OUT.DIC", "test", tmp, sizeof tmp);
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
