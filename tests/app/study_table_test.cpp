// The study table against the cluster files of real runs: its values are the files' own
// texts, a failed wirecenter carries its log's error, a missing one and a damaged one are
// told apart, and a folder filled by two shards gives the same table as one run.
#include <gtest/gtest.h>

#include <sstream>

#include "app/batch.h"
#include "app/run_driver.h"
#include "app/cluster_file_reader.h"
#include "app/study_table.h"
#include "common/files.h"
#include "support/batch_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

// A CSV text split into rows and fields (RFC 4180 quoting).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // Starts with one row holding one empty field, so that rows.back().back() exists from the
    // first character on.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, and the extra step
            // skips its second half: the field "a,""b"".in" is read as a,"b".in. A single quote
            // ends the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            // The new row gets one empty field at once. Only \n ends a row, so a \r before it
            // would stay in the last field and show up in the comparisons.
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // A text ending in \n has opened one row too many, which is dropped here; otherwise the row
    // counts in the tests would be one too high. An empty text gives no rows.
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// The value after a summary label of a cluster file, without the print form's blanks.
std::string summaryValue(const fs::path& clu, const std::string& label) {
    for (const std::string& line : wctest::readLines(clu)) {
        // True only where the line starts with the label; the first such line wins.
        if (line.rfind(label, 0) == 0) {
            std::string value = line.substr(label.size());
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            return value;
        }
    }
    // Differs from an empty value, so a label absent from the file cannot match an empty table
    // field.
    return "(none)";
}

std::map<std::string, std::string> column(const std::vector<std::vector<std::string>>& table,
                                          std::size_t row) {
    std::map<std::string, std::string> values;
    // Keyed by the header's names, so the tests need not know column positions. A row shorter than
    // the header throws at at(k).
    for (std::size_t k = 0; k < table[0].size(); ++k) values[table[0][k]] = table[row].at(k);
    return values;
}

std::string tableText(const std::vector<wc::StudyRow>& rows) {
    std::ostringstream out;
    wc::writeStudyTable(out, rows);
    return out.str();
}

struct StudyFolder {
    TempFolder dir;
    std::vector<std::string> lines;
};

// Five generated wirecenters, a line naming a missing file, one bad location file; run in
// a batch that goes on past failures.
void runStudy(const fs::path& folder, std::vector<std::string>& lines, int shardCount) {
    std::vector<wcgen::WirecenterRecipe> recipes = wctest::batchRecipes(5, 30, 120);
    // The two extra names are put among the generated ones, and the returned lines include them,
    // so the tests can match table rows to list lines.
    lines = wctest::writeBatchList(folder, recipes, 0,
                                   {{3, "MISSING1.in"}, {6, "BROKEN01.in"}});
    // The fifth line holds the fault: it has 11 fields. That is why the first test looks for
    // "BROKEN01.in:5" and "11 fields" in the reason.
    wctest::writeFile(folder / "BROKEN01.in",
                      "BLOCK\r\nx\r\nBROKEN01,,,-100,40,\r\nx\r\n1,-100,40,1,0,1,A,S,2,0,5\r\n");
    wc::RunSettings settings;
    // A pass count bounds the optimizing by work done, not only by time, which the comparison of
    // two separate runs in the shard test relies on.
    settings.optPasses = 2;
    // Shards are numbered from 1 and run one after the other into the same folder. With a
    // shardCount of 1 the single shard is the whole list.
    for (int shard = 1; shard <= shardCount; ++shard) {
        wc::BatchOptions options;
        options.keepGoing = true;
        options.quiet = true;
        options.jobs = 2;
        options.shardIndex = shard;
        options.shardCount = shardCount;
        std::ostringstream out, err;
        // The result is not checked, since two wirecenters are meant to fail. No fixed clock is
        // passed, so the minutes may differ between runs.
        wc::runBatch(settings, folder, options, out, err);
    }
}

TEST(StudyTable, RowsCopyTheClusterFilesAndTellFailedAndMissingApart) {
    TempFolder dir;
    std::vector<std::string> lines;
    runStudy(dir.path(), lines, 1);
    // A wirecenter added to the list after the run has neither cluster file nor log.
    lines.push_back("NOTRUN01.in");
    const auto table = parseCsv(tableText(wc::studyRowsOfList(dir.path(), lines)));
    ASSERT_EQ(table.size(), lines.size() + 1);
    EXPECT_EQ(table[0][0], "code");
    EXPECT_EQ(table[0].back(), "clusters_above_line_limit");

    // From the table's column name to the label that starts the matching summary line in the
    // cluster file.
    const std::map<std::string, std::string> labels = {
        {"locations", "Number of Customer Locations: "},
        {"block_divide_factor", "Block Divide Factor: "},
        {"raster_length", "Raster Length (in feet): "},
        {"populated_cells", "Number of Populated Raster Cells: "},
        {"lines", "Number of Lines: "},
        {"clusters", "Number of Clusters: "},
        {"effective_distance_limit", "Effective Distance Limit: "},
        {"line_limit", "Line Limit in Cluster: "},
        {"line_fill", "Line Limit Fill %: "},
        {"run_minutes", "Run-time in Minutes: "},
        {"minutes_optimizing", "Minutes spent optimizing: "},
        {"before_noise", "Before Noise: "},
        {"after_noise", "After Noise: "},
        {"percent_change", "Percent Change: "},
        {"cost_per_line", "Estimated Cost per Line: "},
    };
    int done = 0;
    for (std::size_t r = 1; r < table.size(); ++r) {
        auto row = column(table, r);
        // Row 0 is the header, so table row r belongs to list line r - 1.
        EXPECT_EQ(row["list_line"], lines[r - 1]);
        if (row["code"] == "NOTRUN01") {
            EXPECT_EQ(row["status"], "missing");
            EXPECT_EQ(row["lines"], "");
            continue;
        }
        if (row["code"] == "MISSING1") {  // listed, run, and its file was not there
            EXPECT_EQ(row["status"], "failed");
            EXPECT_NE(row["reason"].find("MISSING1.in"), std::string::npos) << row["reason"];
            continue;
        }
        if (row["code"] == "BROKEN01") {
            EXPECT_EQ(row["status"], "failed");
            EXPECT_NE(row["reason"].find("BROKEN01.in:5"), std::string::npos) << row["reason"];
            EXPECT_NE(row["reason"].find("11 fields"), std::string::npos) << row["reason"];
            continue;
        }
        ++done;
        EXPECT_EQ(row["status"], "done");
        const fs::path clu = dir / (row["code"] + ".clu");
        for (const auto& [name, label] : labels) EXPECT_EQ(row[name], summaryValue(clu, label)) << name;
        EXPECT_EQ(row["line_fill"], ".5");  // as the file holds it, not re-formed
    }
    // Without this count the loop would also pass if the generated wirecenters had failed in some
    // way that skipped the comparisons.
    EXPECT_EQ(done, 5);
}

TEST(StudyTable, ClustersAboveTheLineLimitAreCountedFromTheClusterLines) {
    TempFolder dir;
    // Three locations 100 feet apart with 30, 5 and 1 lines, a line limit of 10: the
    // 30-line cell can only be a cluster of its own above the limit.
    wctest::writeFile(dir / "OVER0001.in", wctest::locationFileInFeet(
                                                "OVER0001", {{0, 0, 30}, {5000, 0, 5}, {10000, 0, 1}}));
    wc::RunSettings settings;
    // Runs the one wirecenter named by wc_code; the folder has no infiles.lst, and the rows below
    // are asked for with a list given in memory.
    settings.use_indFile = true;
    settings.wc_code = "OVER0001";
    settings.line_limit = "10";
    settings.optPasses = 1;
    wc::BatchOptions options;
    options.quiet = true;
    std::ostringstream out, err;
    wc::runBatch(settings, dir.path(), options, out, err);
    const auto rows = wc::studyRowsOfList(dir.path(), {"OVER0001.in"});
    ASSERT_EQ(rows[0].status, wc::StudyStatus::Done) << rows[0].reason << err.str();
    const wc::ClusterFileContents contents = wc::readClusterFile(
        dir / "OVER0001.clu", wc::ClusterFileSections::SummaryAndClusters);
    int above = 0;
    // Strictly above: a cluster of exactly 10 lines is not counted. The 5 and 1 line locations
    // reach only 6 together, so they cannot pass the limit without the 30-line one.
    for (const auto& c : contents.clusters) above += c.lines > 10 ? 1 : 0;
    // Makes sure the equality below is not met by 0 on both sides.
    EXPECT_GE(above, 1);
    EXPECT_EQ(rows[0].clustersAboveLineLimit, above);
}

TEST(StudyTable, AFolderFilledByShardsGivesTheSameTable) {
    TempFolder one, two;
    std::vector<std::string> lines, shardLines;
    runStudy(one.path(), lines, 1);
    runStudy(two.path(), shardLines, 2);
    ASSERT_EQ(lines, shardLines);
    // Takes the rows by value, so only the copy is changed. Just the two time values are masked;
    // all other columns must agree.
    auto masked = [](std::vector<wc::StudyRow> rows) {
        for (auto& row : rows) row.values.runMinutes = row.values.optimizingMinutes = "#";
        return tableText(rows);
    };
    EXPECT_EQ(masked(wc::studyRowsOfList(one.path(), lines)),
              masked(wc::studyRowsOfList(two.path(), lines)));
}

TEST(StudyTable, DamagedOrForeignClusterFilesAreUnreadableNeverGuessed) {
    TempFolder dir;
    std::vector<std::string> lines;
    runStudy(dir.path(), lines, 1);
    const std::string code = wc::codeFromListLine(lines[0]);
    const fs::path clu = dir / (code + ".clu");
    // Each damaged text below is built from this intact copy, so one case does not carry over into
    // the next.
    const std::string whole = wctest::readFile(clu);

    struct Damage {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The end of the first cluster line: the file has more than one cluster.
    const std::size_t firstCluster = whole.find("\r\n", whole.find("Cluster, X")) + 2;
    // Just past the first cluster line's \r\n, so that substr(0, clusters) keeps the heading and
    // one cluster of several.
    const std::size_t clusters = whole.find("\r\n", firstCluster) + 2;
    const std::vector<Damage> damages = {
        {"cut inside the summary", whole.substr(0, 100), "not a complete cluster file"},
        {"cut after the first cluster line", whole.substr(0, clusters), "ends before"},
        {"cut inside a location line", whole.substr(0, whole.size() - 3), "line end"},
        {"another wirecenter's file",
         "Wirecenter Code: OTHER001" + whole.substr(whole.find("\r\n")), "OTHER001"},
        {"a text file", "hello\r\n", "Wirecenter Code"},
        {"an empty file", "", "not a complete cluster file"},
        {"a summary whose lines disagree with the clusters",
         [&] {
             std::string t = whole;
             // The label has 17 characters, and 18 also steps over the blank in front of the
             // number. With 450 lines the summary would then say 9450, while the clusters still
             // add up to 450.
             const std::size_t at = t.find("Number of Lines: ") + 18;
             t.insert(at, "9");
             return t;
         }(),
         "add up to"},
    };
    for (const Damage& damage : damages) {
        wctest::writeFile(clu, damage.text);
        const auto rows = wc::studyRowsOfList(dir.path(), {lines[0]});
        EXPECT_EQ(rows[0].status, wc::StudyStatus::Unreadable) << damage.name;
        EXPECT_NE(rows[0].reason.find(damage.reason), std::string::npos)
            << damage.name << ": " << rows[0].reason;
        // No value read before the damage was found may remain: in the last case the summary
        // itself can be read, yet its line count must not reach the table.
        EXPECT_EQ(rows[0].values.lines, "") << damage.name;
    }
}

TEST(StudyTable, AllListsEveryClusterFileByCodeAndFieldsAreQuoted) {
    TempFolder dir;
    std::vector<std::string> lines;
    runStudy(dir.path(), lines, 1);
    const auto rows = wc::studyRowsOfFolder(dir.path());
    // Seven lines were listed, but the missing and the broken location files left no cluster file,
    // so the folder view has only the five done ones.
    ASSERT_EQ(rows.size(), 5u);
    // Strictly ascending, which also rules out a code listed twice.
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LT(rows[k - 1].code, rows[k].code);

    // Made by hand to hold the characters that need quoting: a comma and quotes in the list line,
    // a line break in the reason. Unquoted, they would split the row or the field.
    wc::StudyRow odd;
    odd.code = "ODD";
    odd.listLine = "a,\"b\".in";
    odd.status = wc::StudyStatus::Failed;
    odd.reason = "line 1\nline 2";
    const auto table = parseCsv(tableText({odd}));
    ASSERT_EQ(table.size(), 2u);
    // Read by position here: the list line is the second column and the reason the fourth.
    EXPECT_EQ(table[1][1], odd.listLine);
    EXPECT_EQ(table[1][3], odd.reason);
}

}  // namespace
