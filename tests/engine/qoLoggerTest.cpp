/*
 * Follows log text from qoLogger::log to its three sinks: the capture, which keeps level and
 * markup as formatted, and the log file and the terminal, which turn form feeds into line ends and
 * strip or render the colours. The sinks are process-wide settings of gfxHostLog, so the fixture
 * sets them before each test and detaches them afterwards. The remaining tests cover when colour
 * is wanted and which paths the file sink accepts.
 */
#include "engine/gfxHostLog.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::fileText;

// Returns what was written to a stream that is still open. The flush and rewind are required
// between writing and reading the same stream, and the rewind makes the read start at the first
// byte.
std::string readStream(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

// ^C takes six hex digits in either case and becomes a 24-bit foreground colour: 00ff80 gives
// 0;255;128. ^c returns to the default colour (39). A form feed passes through both functions
// unchanged; turning it into a line end is left to the sinks.
TEST(qoLoggerMarkup, RendersColoursAsAnsiAndStripsThem) {
    struct Case {
        const char* text;
        const char* ansi;
        const char* plain;
    } cases[] = {
        {"plain\f", "plain\f", "plain\f"},
        {"^CFF0000Failed!^c\f", "\x1b[38;2;255;0;0mFailed!\x1b[39m\f", "Failed!\f"},
        {"a ^C00ff80b^c c", "a \x1b[38;2;0;255;128mb\x1b[39m c", "a b c"},
        // A colour left open is closed before the line end.
        {"^CFFFF00open\n", "\x1b[38;2;255;255;0mopen\x1b[39m\n", "open\n"},
        // Not markup: too few or non-hex digits, a lone caret.
        {"^C12345", "^C12345", "^C12345"},
        {"^CGG0000x", "^CGG0000x", "^CGG0000x"},
        {"x^", "x^", "x^"},
        {"^c^c", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gfxHostLog::toAnsi(c.text), c.ansi);
        EXPECT_EQ(gfxHostLog::stripMarkup(c.text), c.plain);
    }
}

class qoLoggerSinks : public ::testing::Test {
protected:
    void SetUp() override {
        gfxHostLog::setTerminal(nullptr, false);
        gfxHostLog::setCapture(true);
        gfxHostLog::clearCapture();
    }
    void TearDown() override {
        gfxHostLog::setTerminal(nullptr, false);
        // Detaches the log file before the path is removed below.
        gfxHostLog::setLogFile(nullptr);
        gfxHostLog::clearCapture();
        if (!filePath.empty()) std::remove(filePath.c_str());
    }
    // Log file to delete after the test; stays empty in tests that create none here.
    std::string filePath;
};

TEST_F(qoLoggerSinks, CaptureKeepsLevelAndExactFormattedText) {
    qoLogger::log(0, "...SetDisplayMode( %d, %d, %d ): ", 800, 600, 16);
    qoLogger::log(0, "^C00FF00Success!^c\f");
    // Markup that arrives through an argument is kept just like markup in the format string.
    qoLogger::log(2, "%s failed: %s\n", "^CFFFF00gfxBitmapDD7^c", "DDERR_SURFACELOST");
    const auto& entries = gfxHostLog::captured();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, 0);
    EXPECT_EQ(entries[0].text, "...SetDisplayMode( 800, 600, 16 ): ");
    EXPECT_EQ(entries[1].text, "^C00FF00Success!^c\f");
    EXPECT_EQ(entries[2].level, 2);
    EXPECT_EQ(entries[2].text, "^CFFFF00gfxBitmapDD7^c failed: DDERR_SURFACELOST\n");

    // Long enough to overrun a modest fixed buffer; the bar at the end shows that the tail was not
    // cut off.
    const std::string longText(2000, 'x');
    qoLogger::log(0, "%s|", longText.c_str());
    EXPECT_EQ(gfxHostLog::captured().back().text, longText + "|");

    gfxHostLog::setCapture(false);
    qoLogger::log(0, "not captured\n");
    // Three entries from above plus the long one: turning the capture off keeps what it holds and
    // adds nothing.
    EXPECT_EQ(gfxHostLog::captured().size(), 4u);
}

TEST_F(qoLoggerSinks, FileAndTerminalShowLineEndsAndMarkupTheirWay) {
    filePath = (::testing::TempDir() + "qoLoggerTest.log");
    ASSERT_TRUE(gfxHostLog::setLogFile(filePath.c_str()));
    std::FILE* plainTerminal = std::tmpfile();
    ASSERT_NE(plainTerminal, nullptr);
    gfxHostLog::setTerminal(plainTerminal, false);

    qoLogger::log(0, "^CFFFFFFHeading^c\f");
    qoLogger::log(0, "progress: ");
    // A form feed directly followed by a newline makes one line end, not two, as the expected text
    // shows.
    qoLogger::log(0, "^C00FF00Success!^c\f\n");
    qoLogger::log(2, "last\n");
    const std::string expected = "Heading\nprogress: Success!\nlast\n";
    EXPECT_EQ(readStream(plainTerminal), expected);
    // Detaching the sink first makes sure the whole text has reached the file before it is read by
    // path.
    gfxHostLog::setLogFile(nullptr);
    EXPECT_EQ(fileText(filePath), expected);
    std::fclose(plainTerminal);

    std::FILE* colourTerminal = std::tmpfile();
    ASSERT_NE(colourTerminal, nullptr);
    gfxHostLog::setTerminal(colourTerminal, true);
    qoLogger::log(0, "^CFF0000Failed!^c\f");
    // The logger must let go of the stream before the test closes it.
    gfxHostLog::setTerminal(nullptr, false);
    EXPECT_EQ(readStream(colourTerminal), "\x1b[38;2;255;0;0mFailed!\x1b[39m\n");
    std::fclose(colourTerminal);
}

TEST_F(qoLoggerSinks, ColourOnlyForTerminalsWithoutNoColor) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A temporary file is no terminal, and neither is a null stream, so both answer no whatever
    // NO_COLOR says.
    EXPECT_FALSE(gfxHostLog::colourWanted(file));
    EXPECT_FALSE(gfxHostLog::colourWanted(nullptr));
    std::fclose(file);

    // A pseudo-terminal stands in for the user's terminal.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The stream takes over the slave descriptor, so fclose closes it below; the master end is
    // closed separately.
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    const char* saved = std::getenv("NO_COLOR");
    // Copied because the pointer from getenv may become invalid once the environment is changed.
    const std::string savedValue = saved ? saved : "";
    unsetenv("NO_COLOR");
    EXPECT_TRUE(gfxHostLog::colourWanted(terminal));
    setenv("NO_COLOR", "1", 1);
    EXPECT_FALSE(gfxHostLog::colourWanted(terminal));
    // Puts the variable back as it was, including the case that it was not set, for tests that run
    // later in this process.
    if (saved)
        setenv("NO_COLOR", savedValue.c_str(), 1);
    else
        unsetenv("NO_COLOR");
    std::fclose(terminal);
    close(master);
}

TEST_F(qoLoggerSinks, UnwritableLogFileIsReported) {
    EXPECT_FALSE(gfxHostLog::setLogFile("/nonexistent-directory/x.log"));
    // Logging has to go on after a refused file: the capture still receives the entry.
    qoLogger::log(0, "still fine\n");
    EXPECT_EQ(gfxHostLog::captured().size(), 1u);
}

// The file sink takes only a regular file: a symbolic link at the path is not followed (its target
// keeps its content), and a FIFO or a directory is refused at once instead of waited on. A regular
// file that is there is emptied and written.
TEST_F(qoLoggerSinks, TheFileSinkTakesOnlyARegularFileAndNeverWaits) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "log-sink-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string target = dir + "/precious.txt";
    std::ofstream(target) << "the user's own text";
    ::symlink(target.c_str(), (dir + "/link.log").c_str());
    ::mkfifo((dir + "/fifo.log").c_str(), 0600);
    std::filesystem::create_directories(dir + "/folder.log");
    std::ofstream(dir + "/old.log") << "an older run's log";
    // A sink that waited on the FIFO would hang the test: end the process instead.
    ::alarm(60);
    // taken is the answer expected from setLogFile. old.log exists with content and new.log does
    // not exist yet; both are accepted.
    const struct {
        const char* name;
        bool taken;
    } cases[] = {{"link.log", false},
                 {"fifo.log", false},
                 {"folder.log", false},
                 {"old.log", true},
                 {"new.log", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        EXPECT_EQ(gfxHostLog::setLogFile(path.c_str()), c.taken);
        // Logged after a refusal as well: had the link been followed, this text would show up in
        // precious.txt, which is compared at the end.
        qoLogger::log(0, "logged\n");
        gfxHostLog::setLogFile(nullptr);
        if (c.taken) {
            // Equality rather than a search, so for old.log it also proves that the earlier
            // content is gone.
            EXPECT_EQ(fileText(path), "logged\n");
        }
    }
    ::alarm(0);
    EXPECT_EQ(fileText(target), "the user's own text");
    // The link itself must survive too, not be replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.log"));
    std::filesystem::remove_all(dir);
}

} // namespace
