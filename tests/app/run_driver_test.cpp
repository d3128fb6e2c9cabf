#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

#include "common/run_error.h"
#include "support/test_support.h"

namespace {

using wc::ErrorKind;
using wc::RunError;
using wctest::TempFolder;
using wctest::writeFile;

TEST(RunDriver, CodeFromListLine) {
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {"ABCD1234.in", "ABCD1234"},
        {"abcd1234.in1", "ABCD1234"},  // 12 characters: the first 8
        {"C:\\DATA\\ABCD1234.IN", "\\ABCD123"},
        {"x.in", "X.IN"},
        {"", ""},
        {"wxyz9876.IN", "WXYZ9876"},
    };
    for (const Case& c : cases) EXPECT_EQ(wc::codeFromListLine(c.line), c.code) << c.line;
}

TEST(RunDriver, EmptyListLogsOnlyDoneAndDeletesTmpList) {
    TempFolder dir;
    writeFile(dir / "infiles.lst", "");
    wc::RecordingView view;
    view.code = "OLD";
    wc::runJob(wc::RunSettings{}, dir.path(), view);
    EXPECT_EQ(view.log, std::vector<std::string>{"Done!"});
    EXPECT_EQ(view.code, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp.lst"));
}

TEST(RunDriver, MissingListEndsTheRun) {
    TempFolder dir;
    wc::RecordingView view;
    try {
        wc::runJob(wc::RunSettings{}, dir.path(), view);
        FAIL();
    } catch (const RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FileNotFound);
        EXPECT_EQ(e.file(), "infiles.lst");
    }
}

TEST(RunDriver, SingleFileModeWritesTheUpperCaseLine) {
    TempFolder dir;
    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "abcd1234";
    wc::RecordingView view;
    try {
        wc::runJob(settings, dir.path(), view);
        FAIL() << "no location file exists";
    } catch (const RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FileNotFound);
        EXPECT_EQ(e.wirecenter(), "ABCD1234");
        EXPECT_NE(std::string(e.what()).find("ABCD1234.IN"), std::string::npos) << e.what();
    }
    // The run ended with an error, so "tmp.lst" stays for the planner to see.
    EXPECT_EQ(wctest::readFile(dir / "tmp.lst"), "ABCD1234.IN\r\n");
    EXPECT_EQ(view.code, "ABCD1234");
}

// A typed code is taken as the working list reads it back: a line end inside it splits it
// into two list lines, the first of which (empty) ends the run.
TEST(RunDriver, ALineEndInATypedCodeSplitsItsListLine) {
    for (const char* typed : {"\nABCD1234", "\rABCD1234", "\r\nABCD123"}) {
        SCOPED_TRACE(typed);
        TempFolder dir;
        writeFile(dir / "ABCD1234.in", wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}}));
        wc::RunSettings settings;
        settings.use_indFile = true;
        settings.wc_code = typed;
        wc::RecordingView view;
        try {
            wc::runJob(settings, dir.path(), view);
            FAIL() << "the code ran as one list line";
        } catch (const RunError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::BadName) << e.what();
            EXPECT_EQ(e.message(), "empty line") << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "ABCD1234.clu"));
    }
}

TEST(RunDriver, FilesAreFoundIgnoringCase) {
    TempFolder dir;
    writeFile(dir / "Abcd1234.In", wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}}));
    writeFile(dir / "INFILES.LST", "abcd1234.IN\r\n");
    wc::RecordingView view;
    try {
        wc::runJob(wc::RunSettings{}, dir.path(), view);
    } catch (const RunError&) {
        // Stages after the raster may end the run; the raster lines are what matter here.
    }
    ASSERT_GE(view.allLog.size(), 6u);
    EXPECT_EQ(view.allLog[0], "Wirecenter: ABCD1234");
    EXPECT_EQ(view.allLog[5], "The number of populated raster cells:  1 ");
}

TEST(RunDriver, CodeNamingAFolderIsRefusedBeforeAnyFileIsTouched) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "work");
    writeFile(dir / "work" / "infiles.lst", "../../x/ab.in\r\n");
    wc::RecordingView view;
    try {
        wc::runJob(wc::RunSettings{}, dir / "work", view);
        FAIL();
    } catch (const RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::BadName);
        EXPECT_EQ(e.wirecenter(), "./../X/A");
    }
    EXPECT_TRUE(view.allLog.empty());
    // Nothing but the list and its working copy.
    int entries = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3);  // work/, infiles.lst, tmp.lst
}

}  // namespace

namespace {

// A view that changes the location file once, at the moment the raster stage begins: after
// the format check has opened and read the file's first line, before its records are read.
class ChangingView : public wc::RecordingView {
public:
    std::function<void()> change;
    void logLine(const std::string& line) override {
        wc::RecordingView::logLine(line);
        if (line == "Rasterizing customer locations." && change) std::exchange(change, {})();
    }
};

std::string locationCountLine(const std::vector<std::string>& log) {
    for (const std::string& line : log) {
        if (line.rfind("The number of customer locations:", 0) == 0) return line;
    }
    return "";
}

}  // namespace

// The format check and the reading go through one open of the file: a file replaced or
// deleted after the check is read as the check saw it, and one grown in place is read to its
// new end, as any reading of an open file is.
TEST(RunDriver, TheLocationFileIsReadThroughTheOpenOfItsFormatCheck) {
    const std::string two = wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}, {900, 0, 2}});
    const std::string three =
        wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}, {900, 0, 2}, {0, 900, 4}});
    const std::string thirdLine = three.substr(two.size());
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        const char* count;
    };
    const Case cases[] = {
        {"replaced",
         [&](const std::filesystem::path& file) {
             writeFile(file.parent_path() / "new.in", three);
             std::filesystem::rename(file.parent_path() / "new.in", file);
         },
         "The number of customer locations:  2 "},
        {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         "The number of customer locations:  2 "},
        {"grown",
         [&](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary | std::ios::app) << thirdLine;
         },
         "The number of customer locations:  3 "},
    };
    ASSERT_EQ(three.substr(0, two.size()), two);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::filesystem::path file = dir / "ABCD1234.in";
        writeFile(file, two);
        wc::RunSettings settings;
        settings.use_indFile = true;
        settings.wc_code = "abcd1234";
        ChangingView view;
        view.change = [&] { c.change(file); };
        wc::runJob(settings, dir.path(), view);
        EXPECT_EQ(locationCountLine(view.allLog), c.count);
        EXPECT_TRUE(std::filesystem::exists(dir / "ABCD1234.clu"));
    }
}

// When the list line and the code name two files (two names that differ in case), the
// format check's file is not the one read: the code's ".in" file is.
TEST(RunDriver, TheCodesOwnFileIsReadWhenTheListLineNamesAnother) {
    TempFolder dir;
    writeFile(dir / "Abcd1234.In", wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}}));
    writeFile(dir / "ABCD1234.in",
              wctest::locationFileInFeet("ABCD1234", {{0, 0, 3}, {900, 0, 2}}));
    writeFile(dir / "infiles.lst", "Abcd1234.In\r\n");
    wc::RecordingView view;
    wc::runJob(wc::RunSettings{}, dir.path(), view);
    EXPECT_EQ(locationCountLine(view.allLog), "The number of customer locations:  2 ");
}
