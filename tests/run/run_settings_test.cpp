/*
 * Checks how wc::chooseOptions turns a method name and an optimization name into the flags of
 * wc::RunSettings, first with accepted pairs and then with refused ones.
 */
#include "run/run_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(RunSettings, ChooseOptionsSetsExactlyOneOfEachGroup) {
    struct Case {
        const char* method;
        const char* optimization;
        bool divisive, agglomerative, nearest, full, reassign, autoSelect;
    };
    const Case cases[] = {
        {"divisive", "auto", true, false, false, false, false, true},
        {"agglomerative", "full", false, true, false, true, false, false},
        {"nearest-neighbor", "reassign", false, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        // A fresh RunSettings for each case keeps flags set by an earlier pair from deciding a
        // later one.
        wc::RunSettings s;
        ASSERT_TRUE(wc::chooseOptions(s, c.method, c.optimization)) << c.method;
        EXPECT_EQ(s.use_divisive, c.divisive) << c.method;
        EXPECT_EQ(s.use_aglomerative, c.agglomerative) << c.method;
        EXPECT_EQ(s.use_nearestneighbor, c.nearest) << c.method;
        EXPECT_EQ(s.use_fullopt, c.full) << c.optimization;
        EXPECT_EQ(s.use_reassign, c.reassign) << c.optimization;
        EXPECT_EQ(s.use_auto, c.autoSelect) << c.optimization;
    }
}

TEST(RunSettings, ChooseOptionsRefusesUnknownNamesAndChangesNothing) {
    wc::RunSettings s;
    // Only the capital letter makes this method unknown, so names match by case. The next call
    // pairs a known method with an unknown optimization: use_aglomerative staying false shows that
    // half a choice isn't applied.
    EXPECT_FALSE(wc::chooseOptions(s, "Divisive", "auto"));
    EXPECT_FALSE(wc::chooseOptions(s, "agglomerative", "fast"));
    EXPECT_TRUE(s.use_divisive);
    EXPECT_FALSE(s.use_aglomerative);
    EXPECT_TRUE(s.use_auto);
    EXPECT_FALSE(s.use_fullopt);
}

}  // namespace
