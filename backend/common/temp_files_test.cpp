/*
 * Checks the name pattern on literal names and the removal on a real temporary tree. The removal
 * test writes its files first, then sets some of their times back, and only then runs the scan,
 * because a file's age decides whether it may go. It looks at both the returned count and what is
 * left on disk.
 */
#include "common/temp_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/testing/test_support.h"

namespace oq {
namespace {

TEST(TempFiles, RecognisesOnlyTheWritersNames) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {".Plan.md.oq-tmp-123-0-4567", true},  {".Road map.md.oq-tmp-9-12-1", true},
        {"Plan.md.oq-tmp-1-2-3", false},       // not hidden
        {".Plan.md.oq-tmp-1-2", false},        // two runs of digits
        {".Plan.md.oq-tmp-1-2-3.md", false},   // something after the digits
        {".Plan.md.oq-tmp-1--3", false},       {".oq-tmp-1-2-3", false},
        {".Plan.md.oq-tmp-1-2-3-4", false},    {".Plan.md", false},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(is_leftover_temp_name(name), want) << name;
}

TEST(TempFiles, RemovesOldLeftoversBelowTheFolderOnly) {
    testing::TempDir dir;
    const std::string v = dir.path();
    const std::vector<std::string> leftovers = {"/.Plan.md.oq-tmp-123-0-4567", "/Projects/Q1/.Rock.md.oq-tmp-9-12-1"};
    const std::vector<std::string> kept = {"/Plan.md", "/.git/.a.md.oq-tmp-1-2-3", "/node_modules/.a.md.oq-tmp-1-2-3",
                                           "/.Fresh.md.oq-tmp-1-2-3" /* written just now */};
    for (const auto& f : leftovers) testing::write_file(v + f, "partial");
    for (const auto& f : kept) testing::write_file(v + f, "keep");
    // 60 seconds back is well past the ten-second limit.
    const struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    for (const auto& f : leftovers) ::utimensat(AT_FDCWD, (v + f).c_str(), old, 0);
    // These two are old as well, so only the rule against entering their folders can keep them;
    // the "Fresh" file keeps its new time and tests the age rule.
    for (const auto& f : {"/.git/.a.md.oq-tmp-1-2-3", "/node_modules/.a.md.oq-tmp-1-2-3"})
        ::utimensat(AT_FDCWD, (v + f).c_str(), old, 0);

    EXPECT_EQ(remove_leftover_temp_files(v), leftovers.size());
    for (const auto& f : leftovers) EXPECT_FALSE(std::filesystem::exists(v + f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(v + f)) << f;
    // A folder that cannot be opened counts as zero removals.
    EXPECT_EQ(remove_leftover_temp_files(v + "/missing"), 0u);
}

}  // namespace
}  // namespace oq
