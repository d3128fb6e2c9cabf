// The folder the window starts in: --dir first (it must exist), then the folder last
// chosen with "Change..." while it exists, then the folder the program was started in.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/start_folder.h"

namespace {

using wc::ui::startFolder;

TEST(StartFolder, GivenThenRememberedThenCurrent) {
    wctest::TempFolder given, remembered, current;
    std::string error;
    EXPECT_EQ(startFolder(given.path(), remembered.path(), current.path(), error), given.path());
    EXPECT_EQ(startFolder(std::nullopt, remembered.path(), current.path(), error),
              remembered.path());
    EXPECT_EQ(startFolder(std::nullopt, remembered / "gone", current.path(), error),
              current.path());
    EXPECT_EQ(startFolder(std::nullopt, "", current.path(), error), current.path());
    // "." and ".." steps are taken out, so the folder line shows the folder plainly.
    EXPECT_EQ(startFolder(given / "." / ".." / given.path().filename(), "", current.path(), error),
              given.path());
    EXPECT_TRUE(error.empty());
}

TEST(StartFolder, AGivenFolderThatIsNotThereIsAnError) {
    wctest::TempFolder here;
    wctest::writeFile(here / "file.txt", "x");
    std::string error;
    EXPECT_TRUE(startFolder(here / "missing", "", here.path(), error).empty());
    EXPECT_NE(error.find("missing does not exist"), std::string::npos) << error;
    EXPECT_TRUE(startFolder(here / "file.txt", "", here.path(), error).empty());
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

}  // namespace
