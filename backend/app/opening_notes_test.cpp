#include "app/opening_notes.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace oq {
namespace {

using testing::TempDir;
using testing::write_file;

std::string picked(Result<OpeningNotes::Answer> r) {
    if (!r) return "error: " + r.error();
    return r->entry ? r->entry->rel_path : "none";
}

TEST(OpeningNotes, APreparedWalkServesOneFreshAnswerAndAStaleOneNone) {
    const std::vector<std::string> links = {"Orvo Business Map", "Home"};
    TempDir tmp;
    const std::string v = tmp / "v";
    write_file(v + "/b.md", "b");

    // Prepared before "Home" was written: the first answer is the walk's, the next walks again.
    OpeningNotes fresh(std::chrono::seconds(60));
    fresh.prepare(v);
    fresh.settle();
    write_file(v + "/Home.md", "home");
    EXPECT_EQ(picked(fresh.answer(v, links)), "b.md");
    EXPECT_EQ(picked(fresh.answer(v, links)), "Home.md");

    // A walk of another vault, or one no longer fresh, is not used.
    fresh.prepare(tmp / "elsewhere");
    fresh.settle();
    EXPECT_EQ(picked(fresh.answer(v, links)), "Home.md");
    OpeningNotes stale(std::chrono::milliseconds(0));
    stale.prepare(v);
    stale.settle();
    write_file(v + "/Orvo Business Map.md", "map");
    EXPECT_EQ(picked(stale.answer(v, links)), "Orvo Business Map.md");

    // The answer counts the notes the walk found, prepared or not.
    write_file(v + "/sub/c.md", "c");
    write_file(v + "/sub/picture.png", "png");
    auto counted = stale.answer(v, links);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->notes, 4u);
    OpeningNotes prepared(std::chrono::seconds(60));
    prepared.prepare(v);
    prepared.settle();
    counted = prepared.answer(v, links);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->notes, 4u);

    // A prepared walk of a missing folder answers with the walk's error.
    OpeningNotes missing(std::chrono::seconds(60));
    missing.prepare(tmp / "gone");
    missing.settle();
    EXPECT_EQ(picked(missing.answer(tmp / "gone", links)), "error: Not a folder: " + (tmp / "gone"));
}

TEST(OpeningNotes, APreparedWalkFindsTheNoteForTheTextsLastAskedWithAndStampsItWhenAsked) {
    const std::vector<std::string> links = {"Orvo Business Map", "Home"};
    TempDir tmp;
    const std::string v = tmp / "v";
    write_file(v + "/b.md", "b");
    write_file(v + "/Home.md", "home");
    OpeningNotes notes(std::chrono::seconds(60));
    EXPECT_EQ(picked(notes.answer(v, links)), "Home.md");

    // The walk looks for the texts of that answer; the entry's size is the file's at the answer.
    notes.prepare(v);
    notes.settle();
    write_file(v + "/Home.md", "home, longer now");
    auto answer = notes.answer(v, links);
    ASSERT_TRUE(answer && answer->entry);
    EXPECT_EQ(answer->entry->rel_path, "Home.md");
    EXPECT_EQ(answer->entry->size, 16u);
    EXPECT_EQ(answer->notes, 2u);

    // Other texts are looked for in the walk's names when asked.
    notes.prepare(v);
    notes.settle();
    EXPECT_EQ(picked(notes.answer(v, {"b"})), "b.md");

    // The note the walk found, gone by the answer: none, as before.
    notes.prepare(v);
    notes.settle();
    std::filesystem::remove(v + "/b.md");
    EXPECT_EQ(picked(notes.answer(v, {"b"})), "none");
}

}  // namespace
}  // namespace oq
