/*
 * Checks that a save is all or nothing: the target ends up with the new bytes or keeps the old
 * ones, and no temporary file stays beside it. Where only the outcome matters the tests use
 * save(); those about errno, signals and handlers drive files::Replacement themselves, in the
 * order begin, stream, then commit or discard. Leftovers are found by listing the whole folder.
 * Attempts that lower limits, drop rights, mount or raise signals run in a forked child, because
 * their effects would stay with the test process.
 */
#include "files/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/files/child_process.h"
#include "tests/support/private_mount.h"

namespace files_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kOld = "old content\n\x00\xff kept byte for byte";
const std::string kNew = "the new content\n";

// Uses lstat, so a symbolic link is reported as a link and not as its target. A path that cannot
// be examined gives 0, which matches no file type.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Folds the outcome into one string, so a test can compare success and the exact error text in the
// same way.
std::string save(const std::string& path, const std::string& bytes) {
    std::string error;
    return files::replaceFile(path, bytes, error) ? "saved" : error;
}

TEST(Replacement, WritesNewAndExistingFilesAndLeavesNoTemporary) {
    struct Case {
        const char* what;
        std::string name;
        bool exists;
    };
    // The third name is 251 + 4 = 255 bytes long. In the fourth, each character takes three bytes
    // in UTF-8, so 83 of them and ".xml" make 253 bytes from only 87 characters.
    const Case cases[] = {
        {"a new file", "book.xml", false},
        {"an existing file", "book.xml", true},
        // The temporary name must stay within the 255-byte limit although the target fills it.
        {"a name at the length limit", std::string(251, 'n') + ".xml", true},
        {"a long name of multi-byte characters", repeated("温", 83) + ".xml", false},
    };
    for (const Case& c : cases) {
        // The listing below is compared with a single name, so the folder has to start empty in
        // each round although its name repeats.
        const std::string folder = scratchFolder("write");
        const std::string path = folder + "/" + c.name;
        if (c.exists) writeFile(path, kOld);
        EXPECT_EQ(save(path, kNew), "saved") << c.what;
        EXPECT_EQ(contentOf(path), kNew) << c.what;
        EXPECT_EQ(entriesOf(folder), c.name) << c.what;
    }
}

TEST(Replacement, NewFileGetsTheUsualPermissions) {
    const std::string path = scratchFolder("mode_new") + "/book.xml";
    // The umask belongs to the whole process and differs between users. With 022 a file made with
    // 0666 ends up as 0644. The check before the restore is an EXPECT, since an ASSERT would leave
    // the test with the changed mask.
    const mode_t mask = umask(022);
    EXPECT_EQ(save(path, kNew), "saved");
    umask(mask);
    EXPECT_EQ(modeOf(path) & 07777, 0644u);
}

TEST(Replacement, ExistingFileKeepsItsPermissionsAndOwner) {
    // 0444 shows that a file its owner may not write is still replaced, and 02755 that the
    // set-group-ID bit survives.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{02755}}) {
        const std::string path = scratchFolder("mode_kept") + "/book.xml";
        writeFile(path, kOld);
        // The owner first, since changing it clears a set-group-ID bit.
        const bool mayGiveAway = geteuid() == 0;
        // Only root can give a file to another user, so the owner is compared only then; the
        // permissions are checked for everyone.
        if (mayGiveAway) {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(save(path, kNew), "saved");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        if (mayGiveAway) {
            EXPECT_EQ(info.st_uid, kNobody);
            EXPECT_EQ(info.st_gid, kNobody);
        }
    }
}

TEST(Replacement, WritesThroughSymbolicLinksWhichStayLinks) {
    struct Case {
        const char* what;
        std::string linkTarget;  // as written in the link; relative ones start in "links"
        bool existing;
        std::string secondLink;  // when set, the first link points here and this one on
    };
    const Case cases[] = {
        {"a relative link", "book.xml", true, ""},
        {"a link into another folder", "../data/book.xml", true, ""},
        {"a chain of two links", "chain", true, "../data/book.xml"},
        {"a dangling link", "../data/book.xml", false, ""},
    };
    for (const Case& c : cases) {
        const std::string root = scratchFolder("links");
        fs::create_directories(root + "/links");
        fs::create_directories(root + "/data");
        const std::string link = root + "/links/MBus.xml";
        ASSERT_EQ(symlink(c.linkTarget.c_str(), link.c_str()), 0);
        if (!c.secondLink.empty()) {
            ASSERT_EQ(symlink(c.secondLink.c_str(), (root + "/links/chain").c_str()), 0);
        }
        const std::string real =
            c.linkTarget == "book.xml" ? root + "/links/book.xml" : root + "/data/book.xml";
        // For the dangling link nothing is made here: the save itself has to create the file at
        // the far end.
        if (c.existing) writeFile(real, kOld);

        EXPECT_EQ(save(link, kNew), "saved") << c.what;
        EXPECT_TRUE(S_ISLNK(modeOf(link))) << c.what;
        // Comparing the stored text also catches a link that was made anew with an absolute path.
        EXPECT_EQ(fs::read_symlink(link).string(), c.linkTarget) << c.what;
        EXPECT_EQ(contentOf(real), kNew) << c.what;
        // No temporary file is left in either folder.
        const std::string expectedLinks = c.linkTarget == "book.xml" ? "MBus.xml book.xml"
                                          : c.secondLink.empty()     ? "MBus.xml"
                                                                     : "MBus.xml chain";
        EXPECT_EQ(entriesOf(root + "/links"), expectedLinks) << c.what;
        EXPECT_EQ(entriesOf(root + "/data"), c.linkTarget == "book.xml" ? "" : "book.xml")
            << c.what;
    }
}

// The two links point at each other, so no real file is ever reached. The save has to stop with an
// error and leave both links in place.
TEST(Replacement, LinkLoopIsRefused) {
    const std::string folder = scratchFolder("loop");
    ASSERT_EQ(symlink("b", (folder + "/a").c_str()), 0);
    ASSERT_EQ(symlink("a", (folder + "/b").c_str()), 0);
    EXPECT_EQ(save(folder + "/a", kNew),
              "too many symbolic links (Too many levels of symbolic links)");
    EXPECT_EQ(entriesOf(folder), "a b");
}

TEST(Replacement, TargetsThatAreNotRegularFilesAreRefusedAndKept) {
    struct Case {
        const char* what;
        // An ASSERT inside one of these functions ends only that function, not the test, so a
        // failed setup is followed by failures further down.
        std::function<void(const std::string& path)> make;
        std::string error;
        bool (*stillThere)(const fs::file_status&);
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directories(path + "/inside"); },
         "it is a folder, which a save does not replace",
         [](const fs::file_status& s) { return fs::is_directory(s); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "it is a FIFO, which a save does not replace",
         [](const fs::file_status& s) { return fs::is_fifo(s); }},
        {"a link to a device",
         [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
         "it is a character device, which a save does not replace",
         [](const fs::file_status& s) { return fs::is_character_file(s); }},
        {"a socket",
         [](const std::string& path) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The path must be shorter than sun_path, so that at least one zero of the cleared
             // structure remains behind it as its end.
             ASSERT_LT(path.size(), sizeof address.sun_path);
             path.copy(address.sun_path, path.size());
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             // Closing the descriptor does not remove the name that bind made, so the socket file
             // stays as the target.
             close(fd);
         },
         "it is a socket, which a save does not replace",
         [](const fs::file_status& s) { return fs::is_socket(s); }},
    };
    for (const Case& c : cases) {
        const std::string folder = scratchFolder("special");
        const std::string path = folder + "/MBus.xml";
        c.make(path);
        const std::string before = entriesOf(folder);
        EXPECT_EQ(save(path, kNew), c.error) << c.what;
        // fs::status follows links, so for the link this looks at the device behind it. Comparing
        // the listing then shows that no name was added or lost.
        EXPECT_TRUE(c.stillThere(fs::status(path))) << c.what;
        EXPECT_EQ(entriesOf(folder), before) << c.what;
    }
    // The device belongs to the whole system, and root would be able to replace it, so it is
    // checked once more at the end.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Each failure is provoked in a child process, which may lower its limits or drop its rights.
TEST(Replacement, FailedSavesLeaveTheOldFileByteForByte) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& folder)> attempt;  // the error, or "saved"
        std::string error;
    };
    // Larger than the 4096 bytes that the file-size case allows, so the write is bound to fail
    // partway.
    const std::string big(200000, 'b');
    const Case cases[] = {
        {"a missing folder",
         [&](const std::string& folder) { return save(folder + "/missing/book.xml", kNew); },
         "the folder %/missing does not exist (No such file or directory)"},
        {"a folder without write permission",
         [&](const std::string& folder) -> std::string {
             // Root passes every permission check, so the save runs as nobody instead.
             if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return "-";
             // An ordinary user owns the folder and has to take the write permission from it.
             // After the change from root to nobody this call has no effect on root's folder, but
             // its mode 0755 already keeps nobody from writing there.
             if (geteuid() != 0) chmod(folder.c_str(), 0555);
             return save(folder + "/book.xml", kNew);
         },
         "permission denied in the folder % (Permission denied)"},
        {"a file-size limit below the new content",
         [&](const std::string& folder) {
             // By default this signal ends the process. Ignored, it lets the write fail with an
             // error that the save can report.
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             setrlimit(RLIMIT_FSIZE, &limit);
             return save(folder + "/book.xml", big);
         },
         "the file is larger than this process may write (File too large)"},
    };
    for (const Case& c : cases) {
        const std::string folder = scratchFolder("failures");
        chmod(folder.c_str(), 0755);
        writeFile(folder + "/book.xml", kOld);
        const ChildResult child = runInChild([&] { return c.attempt(folder); });
        std::string error = c.error;
        // The folder is known only at run time, so % stands for it in the expected text. Only the
        // first one is replaced, and an error without one is left as it is.
        if (const std::size_t mark = error.find('%'); mark != std::string::npos) {
            error.replace(mark, 1, folder);
        }
        // Gives back the write permission that the child may have taken away; the mode belongs to
        // the folder, not to the child.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(child.exitStatus, 0) << c.what;
        EXPECT_EQ(child.report, error) << c.what;
        EXPECT_EQ(contentOf(folder + "/book.xml"), kOld) << c.what;
        EXPECT_EQ(entriesOf(folder), "book.xml") << c.what;
    }
}

TEST(Replacement, FolderThatTakesNoNewFilesIsNotCalledMissing) {
    // /proc/sys is there, but answers a new file with ENOENT (root) or EACCES (others).
    files::Replacement proc;
    EXPECT_FALSE(proc.begin("/proc/sys/book.xml"));
    // Which errno arrives depends on the user who runs the test, so both are accepted. Only ENOENT
    // could be mistaken for a missing folder, and so only its text is checked.
    if (proc.errorNumber() == ENOENT) {
        EXPECT_EQ(proc.error(),
                  "the folder /proc/sys takes no new files (No such file or directory)");
    } else {
        EXPECT_EQ(proc.errorNumber(), EACCES);
    }
    // The errno travels with the text, so that a caller can say it in its own words.
    files::Replacement missing;
    EXPECT_FALSE(missing.begin(scratchFolder("no-new-files") + "/missing/book.xml"));
    EXPECT_EQ(missing.errorNumber(), ENOENT);
    files::Replacement folder;
    EXPECT_FALSE(folder.begin(scratchFolder("no-new-files")));
    // Here the target is itself a folder. No system call failed, so there is no errno to pass on,
    // and 0 tells a caller to use the text.
    EXPECT_EQ(folder.errorNumber(), 0) << "a refusal of our own: " << folder.error();
}

// A real full disk: a small tmpfs in a mount namespace of the child's own, where allowed.
TEST(Replacement, FullDiskLeavesTheOldFileByteForByte) {
    const std::string folder = scratchFolder("tmpfs");
    const ChildResult child = runInChild([&]() -> std::string {
        if (!test_support::enterPrivateMountNamespace() ||
            !test_support::mountTmpfs(folder, 64 * 1024)) {
            return "skip";
        }
        writeFile(folder + "/book.xml", kOld);
        const std::string result = save(folder + "/book.xml", std::string(200000, 'b'));
        // The contents and the listing are taken in the child, because the tmpfs exists only in
        // its mount namespace and the test process would see the bare folder. The 200000 bytes
        // cannot fit into its 65536.
        return result + "|" + (contentOf(folder + "/book.xml") == kOld ? "intact" : "damaged") +
               "|" + entriesOf(folder);
    });
    if (child.report == "skip") GTEST_SKIP() << "no permission to mount a tmpfs";
    EXPECT_EQ(child.report, "the disk is full (No space left on device)|intact|book.xml");
}

TEST(Replacement, InterruptDuringASaveRemovesTheTemporaryFile) {
    struct Case {
        int signal;
        bool ignored;  // the program ignores it, so the save goes on and completes
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGINT, true}}) {
        const std::string folder = scratchFolder("interrupt");
        writeFile(folder + "/book.xml", kOld);
        const ChildResult child = runInChild([&] {
            // Set before begin(), so the save finds the signal already ignored and has to leave it
            // so.
            if (c.ignored) std::signal(c.signal, SIG_IGN);
            files::Replacement replacement;
            if (!replacement.begin(folder + "/book.xml")) return replacement.error();
            std::fputs(kNew.c_str(), replacement.stream());
            // Raised between writing and committing, when the new content is not yet in place and
            // a temporary file can be left behind.
            std::raise(c.signal);
            return replacement.commit() ? std::string("saved") : replacement.error();
        });
        if (c.ignored) {
            EXPECT_EQ(child.report, "saved");
            EXPECT_EQ(contentOf(folder + "/book.xml"), kNew);
        } else {
            // The child must still end by the signal itself and not by a normal exit, so whoever
            // waits for it can see that it was interrupted.
            EXPECT_EQ(child.signal, c.signal);
            EXPECT_EQ(contentOf(folder + "/book.xml"), kOld);
        }
        EXPECT_EQ(entriesOf(folder), "book.xml") << c.signal;
    }
}

TEST(Replacement, HandlersAreOnlyInstalledWhileASaveRuns) {
    const std::string folder = scratchFolder("handlers");
    struct sigaction before {};
    // With a null second argument sigaction changes nothing and only reports the current handler.
    sigaction(SIGTERM, nullptr, &before);
    {
        files::Replacement replacement;
        ASSERT_TRUE(replacement.begin(folder + "/book.xml"));
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
        // Discarding must put the earlier handler back and remove the temporary file; the two
        // checks at the end look for each.
        replacement.discard();
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(entriesOf(folder), "");
}

}  // namespace
}  // namespace files_test
