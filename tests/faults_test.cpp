// Faults from outside: writes cut short, a full disk, files that change between the checks of a
// drop and its run, files that are no files, and a long session in one window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"
#include "tests/window_support.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::ErrorBoxes;
using test::TempDir;
using ::testing::HasSubstr;

// Lowers the file-size limit for as long as it lives; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

class FaultTest : public ::testing::Test {
public:
    std::string at(const std::string& name) const { return dir.file(name); }

protected:
    TempDir dir;
    MainWindow window{"duoglance"};

    void SetUp() override {
        window.show();
        QApplication::processEvents();
        test::writePng(at("a.png"), test::randomImage(150, 120, 1));
        test::writePng(at("b.png"), test::randomImage(150, 120, 2));
    }
    void drop(const std::vector<std::string>& paths) { test::dragOnto(&window.helpText(), paths); }
    std::string status() { return window.statusBar().text(); }
};

TEST_F(FaultTest, a_write_cut_short_is_an_error_and_leaves_no_file) {
    ErrorBoxes boxes;
    const auto before = test::listing(dir.path());
    {
        FileSizeLimit limit(2048);
        drop({at("a.png"), at("b.png")});
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Failed to write the image to " + at("diff-a.b.jpg") + " [IOError]");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(test::listing(dir.path()), before);

    std::ostringstream out, err;
    int status = 0;
    {
        FileSizeLimit limit(2048);
        status = runCommandLine({"duoglance-cli", at("a.png"), at("b.png")}, out, err);
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.str(), "duoglance-cli: Failed to write the image to " + at("diff-a.b.jpg") +
                             ": File too large [IOError]\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(test::listing(dir.path()), before);
}

// A full disk: a small tmpfs where this process may mount one (root in CI), otherwise skipped,
// the file-size limit above standing in for it.
TEST_F(FaultTest, a_full_disk_is_an_error_and_the_previous_file_survives) {
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here; the file-size limit test covers the case";
    }
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{disk};

    ErrorBoxes boxes;
    test::writePng((disk / "a.png").string(), test::randomImage(40, 40, 3));
    test::writePng((disk / "b.png").string(), test::randomImage(40, 40, 4));
    drop({(disk / "a.png").string(), (disk / "b.png").string()});
    ASSERT_TRUE(boxes.shown.empty());
    const auto previous = test::readBytes((disk / "diff-a.b.jpg").string());
    // Fill the disk up to the last few hundred bytes.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 512);
    const auto before = test::listing(disk);
    test::writePng((disk / "b.png").string(), test::uniformImage(40, 40, {1, 2, 3, 255}));
    drop({(disk / "a.png").string(), (disk / "b.png").string()});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Failed to write the image to " + (disk / "diff-a.b.jpg").string() + " [IOError]");
    EXPECT_EQ(test::readBytes((disk / "diff-a.b.jpg").string()), previous);
    EXPECT_EQ(test::listing(disk), before);
    // The command line says why.
    std::ostringstream out, err;
    EXPECT_EQ(
        runCommandLine({"duoglance-cli", (disk / "a.png").string(), (disk / "b.png").string()}, out,
                       err),
        2);
    EXPECT_EQ(err.str(), "duoglance-cli: Failed to write the image to " +
                             (disk / "diff-a.b.jpg").string() +
                             ": No space left on device [IOError]\n");
    EXPECT_EQ(test::readBytes((disk / "diff-a.b.jpg").string()), previous);
    EXPECT_EQ(test::listing(disk), before);
}

TEST_F(FaultTest, files_changed_between_the_checks_and_the_run_reach_the_error_box) {
    const struct {
        const char* change;
        std::function<void(FaultTest&)> apply;
        std::string text;
    } cases[] = {
        {"first file deleted", [](FaultTest& t) { fs::remove(t.at("a.png")); },
         "can't fopen [STBIException]"},
        {"second file replaced by text",
         [](FaultTest& t) { test::writeText(t.at("b.png"), "hello"); },
         "unknown image type [STBIException]"},
        {"first file replaced by a folder",
         [](FaultTest& t) {
             fs::remove(t.at("a.png"));
             fs::create_directory(t.at("a.png"));
         },
         "can't fopen [STBIException]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        test::writePng(at("a.png"), test::randomImage(150, 120, 1));
        test::writePng(at("b.png"), test::randomImage(150, 120, 2));
        window.statusBar().setText("earlier line");
        ErrorBoxes boxes;
        window.request().setBetweenChecksAndRun([&] { c.apply(*this); });
        drop({at("a.png"), at("b.png")});
        window.request().setBetweenChecksAndRun({});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Error: unhandled exception");
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(status(), "earlier line");
        EXPECT_FALSE(fs::exists(at("diff-a.b.jpg")));
        fs::remove_all(at("a.png"));
    }
}

// A difference file whose name leads to one of the dropped files: an error box, before anything
// is written, and both files as they were. The command line refuses it alike (cli_test).
TEST_F(FaultTest, a_difference_file_that_would_replace_an_input_reaches_the_box) {
    const struct {
        const char* what;
        std::function<void(FaultTest&)> before;
        std::function<void(FaultTest&)> betweenChecksAndRun;
    } cases[] = {
        {"a link to the first file",
         [](FaultTest& t) { fs::create_symlink(t.at("a.png"), t.at("diff-a.b.jpg")); },
         {}},
        {"a hard link of the second file",
         [](FaultTest& t) { fs::create_hard_link(t.at("b.png"), t.at("diff-a.b.jpg")); },
         {}},
        {"a link made between the checks and the run",
         {},
         [](FaultTest& t) { fs::create_symlink("a.png", t.at("diff-a.b.jpg")); }},
    };
    const auto first = test::readBytes(at("a.png"));
    const auto second = test::readBytes(at("b.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) {
            c.before(*this);
        }
        window.statusBar().setText("earlier line");
        ErrorBoxes boxes;
        window.request().setBetweenChecksAndRun([&] {
            if (c.betweenChecksAndRun) {
                c.betweenChecksAndRun(*this);
            }
        });
        drop({at("a.png"), at("b.png")});
        window.request().setBetweenChecksAndRun({});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "The difference file would replace an input file: " +
                                           at("diff-a.b.jpg") + " [IOError]");
        EXPECT_EQ(status(), "earlier line");
        EXPECT_EQ(test::readBytes(at("a.png")), first);
        EXPECT_EQ(test::readBytes(at("b.png")), second);
        EXPECT_EQ(test::listing(dir.path()),
                  (std::vector<std::string>{"a.png", "b.png", "diff-a.b.jpg"}));
        fs::remove(at("diff-a.b.jpg"));
    }
}

TEST_F(FaultTest, the_output_folder_removed_between_the_checks_and_the_run_reaches_the_box) {
    const fs::path folder = dir.path() / "pictures";
    fs::create_directory(folder);
    fs::copy_file(at("a.png"), folder / "a.png");
    ErrorBoxes boxes;
    window.request().setBetweenChecksAndRun([&] { fs::remove_all(folder); });
    drop({(folder / "a.png").string(), at("b.png")});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "can't fopen [STBIException]");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(status(), "");
}

// A folder named like markup ("<h1><font color=red>x</font>", a folder in a folder, for the
// slash) and a file named like it: the real error box and the status bar show the names as they
// are, never as a red heading that hides the path.
TEST_F(FaultTest, markup_in_names_is_shown_as_plain_text) {
    const fs::path folder = dir.path() / "<h1><font color=red>x<" / "font>";
    fs::create_directories(folder / "diff-a.b.jpg");  // a folder in the way: the write fails
    fs::copy_file(at("a.png"), folder / "a.png");
    fs::copy_file(at("b.png"), folder / "b.png");
    struct Seen {
        Qt::TextFormat format = Qt::AutoText;
        std::string text;
    } box, label;
    // The box is modal: it is read, then closed, from inside its own event loop.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        auto* text = shown->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(text, nullptr);
        box = {text->textFormat(), text->text().toStdString()};
        shown->done(QMessageBox::Ok);
    });
    drop({(folder / "a.png").string(), (folder / "b.png").string()});
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.text,
              "Failed to write the image to " + (folder / "diff-a.b.jpg").string() + " [IOError]");

    test::writeText(at("<b>x <font color=red>y.png"), "not an image");
    drop({at("<b>x <font color=red>y.png"), at("a.png")});
    auto* part = toolkit::qt::widget(window.statusBar()).findChild<QLabel*>();
    ASSERT_NE(part, nullptr);
    label = {part->textFormat(), part->text().toStdString()};
    EXPECT_EQ(label.format, Qt::PlainText);
    EXPECT_EQ(test::statusMessage(label.text),
              "failed to load <b>x <font color=red>y.png - unknown image type");
}

// Control characters from a file name or a decoder text (a PNG chunk named ESC [8m) show as the
// replacement character in the status bar and the error box; printable names stay as they are.
TEST_F(FaultTest, control_characters_from_outside_show_as_replacement_characters) {
    const std::string hidden = "\x1b[8m";
    test::writePngWithChunk(at("chunk.png"), test::randomImage(20, 20, 7), hidden);
    drop({at("chunk.png"), at("a.png")});
    EXPECT_EQ(test::statusMessage(status()),
              "failed to load chunk.png - \uFFFD[8m PNG chunk not known");

    const std::string name = "bell\a tab\t del\x7f csi\u009b é 图 🙂";
    test::writeText(at(name + ".png"), "text");
    drop({at(name + ".png"), at("a.png")});
    EXPECT_EQ(
        test::statusMessage(status()),
        "failed to load bell\uFFFD tab\t del\uFFFD csi\uFFFD é 图 🙂.png - unknown image type");

    const fs::path folder = dir.path() / "line\nbreak";
    fs::create_directories(folder / "diff-a.b.jpg");
    fs::copy_file(at("a.png"), folder / "a.png");
    fs::copy_file(at("b.png"), folder / "b.png");
    ErrorBoxes boxes;
    drop({(folder / "a.png").string(), (folder / "b.png").string()});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to write the image to " + dir.path().string() +
                                       "/line\uFFFDbreak/diff-a.b.jpg [IOError]");
}

// What the command line says about path, run as the given user in a child process.
std::string cliErrorAs(uid_t user, const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::getuid() != user && (::setgid(user) != 0 || ::setuid(user) != 0)) {
            ::_exit(3);
        }
        std::ostringstream out, err;
        std::vector<std::string> full{"duoglance-cli"};
        full.insert(full.end(), args.begin(), args.end());
        runCommandLine(full, out, err);
        const std::string text = err.str();
        (void)!::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

TEST_F(FaultTest, files_that_are_no_image_files_give_one_line_and_return_at_once) {
    ASSERT_EQ(::mkfifo(at("pipe.png").c_str(), 0600), 0);
    fs::create_directory(at("folder.png"));
    fs::create_symlink(at("loop.png"), at("loop.png"));
    fs::create_symlink("/dev/zero", at("zero.png"));
    const bool madeDevice = ::mknod(at("null.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    std::vector<std::string> names{"pipe.png", "folder.png", "loop.png", "zero.png"};
    if (madeDevice) {
        names.push_back("null.png");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        drop({at(name), at("a.png")});
        EXPECT_EQ(test::statusMessage(status()), "failed to load " + name + " - can't fopen");
    }
    EXPECT_FALSE(fs::exists(at("diff-pipe.a.jpg")));
}

TEST_F(FaultTest, an_unreadable_file_gives_one_line) {
    test::writePng(at("secret.png"), test::randomImage(20, 20, 5));
    fs::permissions(at("secret.png"), fs::perms::none);
    // Root reads anything, so the command line runs as nobody for this.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    fs::permissions(dir.path(), fs::perms::all);
    EXPECT_EQ(cliErrorAs(user, {at("secret.png"), at("a.png")}),
              "duoglance-cli: failed to load secret.png - can't fopen\n");
}

TEST_F(FaultTest, a_read_only_difference_file_in_the_way_stays_as_it_is) {
    test::writePng(at("left.png"), test::randomImage(20, 20, 5));
    test::writePng(at("right.png"), test::randomImage(20, 20, 6));
    test::writeText(at("diff-left.right.jpg"), "keep me");
    fs::permissions(at("diff-left.right.jpg"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root writes anything, so the command line runs as nobody, in a folder it may write.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    fs::permissions(dir.path(), fs::perms::all);
    const auto before = test::listing(dir.path());
    const auto kept = test::readBytes(at("diff-left.right.jpg"));
    EXPECT_EQ(cliErrorAs(user, {at("left.png"), at("right.png")}),
              "duoglance-cli: Failed to write the image to " + at("diff-left.right.jpg") +
                  ": Permission denied [IOError]\n");
    EXPECT_EQ(test::readBytes(at("diff-left.right.jpg")), kept);
    EXPECT_EQ(test::listing(dir.path()), before);
}

// Resident memory in bytes, and the number of open file descriptors.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The files this process has open, by what they are.
std::vector<std::string> openDescriptors() {
    std::vector<std::string> targets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        targets.push_back(fs::read_symlink(entry.path(), ec).string());
    }
    std::sort(targets.begin(), targets.end());
    return targets;
}

TEST_F(FaultTest, a_thousand_comparisons_keep_memory_flat_and_leak_no_descriptors) {
    test::writePng(at("c.png"), test::randomImage(150, 120, 3));
    test::writeText(at("x.png"), "not an image");
    std::size_t residentAfterTen = 0;
    std::vector<std::string> descriptorsAfterTen;
    for (int run = 0; run < 1000; ++run) {
        // Comparisons of two pairs in turn, and now and then a refusal.
        if (run % 10 == 9) {
            drop({at("x.png"), at("a.png")});
        } else {
            drop({at("a.png"), at(run % 2 == 0 ? "b.png" : "c.png")});
        }
        QApplication::processEvents();
        if (run == 9) {
            residentAfterTen = residentBytes();
            descriptorsAfterTen = openDescriptors();
        }
    }
    EXPECT_THAT(test::statusMessage(status()), HasSubstr("failed to load x.png"));
    const std::size_t growth = residentBytes() - std::min(residentBytes(), residentAfterTen);
    RecordProperty("resident_after_ten", std::to_string(residentAfterTen));
    RecordProperty("resident_growth", std::to_string(growth));
    EXPECT_LT(growth, std::size_t{2} << 20) << "grew by " << growth << " bytes";
    // Qt starts helper threads of its own when it likes, each with a wake-up descriptor; a leak
    // of ours would show as hundreds more.
    EXPECT_LE(openDescriptors().size(), descriptorsAfterTen.size() + 2)
        << ::testing::PrintToString(openDescriptors());
}

}  // namespace
}  // namespace duoglance
