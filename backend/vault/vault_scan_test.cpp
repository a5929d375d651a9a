/*
 * Exercises the vault scan on real folder trees: apart from the table checks of the two name
 * predicates and the JSON comparison at the end, a test builds a vault in its own temporary
 * folder, scans it and compares the result with what was written. The load tests settle which
 * notes count and in what order, and the later tests then take `load_vault` or `list_vault` as the
 * yardstick for partial reads, listings and the opening note. Comparing whole lists of relative
 * paths checks membership and order at once. Several tests need a file system that tells upper
 * from lower case and accepts symbolic links.
 */
#include "vault/vault_scan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace oq {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Keeps the order of `notes`, so an EXPECT_EQ on the result fails on a wrong order as well as on a
// missing or extra note.
std::vector<std::string> rel_paths(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const Note& n : notes) out.push_back(n.rel_path);
    return out;
}

// The pointer leads into `notes`, so it holds only while that vector is neither changed nor
// destroyed. An absent path gives null; callers that dereference at once do so where the vault
// they wrote, or a check of the path list just before, already calls for the note.
const Note* find(const std::vector<Note>& notes, const std::string& rel) {
    for (const Note& n : notes)
        if (n.rel_path == rel) return &n;
    return nullptr;
}

// The match is on the whole name and its exact case: "_assets" is ignored while "_Assets" and
// "assets" are not, and "node_modules2" is not caught by its prefix. The empty name has no leading
// dot and is not ignored.
TEST(IsIgnoredDir, SkipsToolingAssetAndDotFolders) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},          {".git", true},     {".next", true},   {".obsidian", true}, {"node_modules", true},
        {"_code", true},      {"_assets", true},  {".anything", true}, {"Notes", false},   {"_Assets", false},
        {"node_modules2", false}, {"assets", false},
    };
    for (auto [name, ignored] : cases) EXPECT_EQ(is_ignored_dir(name), ignored) << name;
}

// A name needs something before its last dot to have an extension. ".md" has nothing there and
// fails, whereas "..md" has a "." there and passes; "a.md.bak" fails because "bak" is the last
// extension.
TEST(HasMdExtension, OnlyALowerCaseLastExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"a.md", true},  {"a.b.md", true},   {".hidden.md", true}, {"README.MD", false}, {"Notes.Md", false},
        {"notes.markdown", false}, {".md", false}, {"md", false},  {"a.md.bak", false},   {"..md", true},
    };
    for (auto [name, md] : cases) EXPECT_EQ(has_md_extension(name), md) << name;
}

TEST(LoadVault, ListsNotesInLoadOrderWithTheirNames) {
    TempDir tmp;
    const std::string v = tmp / ".vault";  // a vault whose own name starts with "." is scanned normally
    for (const char* f : {"c.md", "B.md", "a.md", "a.b.md", ".hidden.md", "README.MD", "notes.markdown", ".md",
                          "Guides/Zeta.md", "Guides/deep/er/x.md", "image.png", "ÉTÉ.md", "zz.md"})
        write_file(v + "/" + f, std::string("text of ") + f);
    // Every skipped folder holds a file that would otherwise count as a note, so a folder that is
    // wrongly entered shows up as an extra path in the list below.
    for (const char* d : {".obsidian", "_assets", "node_modules", "_code", ".git", ".trash"})
        write_file(v + "/" + d + "/hidden.md", "no");
    // The ignore rule applies at any depth, not just to folders directly under the vault.
    write_file(v + "/Guides/_assets/img.md", "no");

    auto notes = load_vault(v);
    ASSERT_TRUE(notes.ok()) << notes.error();
    // The order is by bytes of the lower-cased path. "a.b.md" precedes "a.md" because "b" sorts
    // before "m", "B.md" takes its place as "b.md", and "ÉTÉ.md" comes after "zz.md" because its
    // first UTF-8 byte is above all ASCII.
    EXPECT_EQ(rel_paths(*notes), (std::vector<std::string>{".hidden.md", "a.b.md", "a.md", "B.md", "c.md",
                                                           "Guides/deep/er/x.md", "Guides/Zeta.md", "zz.md",
                                                           "ÉTÉ.md"}));
    const Note* ab = find(*notes, "a.b.md");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->name, "a.b");
    EXPECT_EQ(ab->abs_path, v + "/a.b.md");
    EXPECT_EQ(ab->content, "text of a.b.md");
    EXPECT_EQ(find(*notes, ".hidden.md")->name, ".hidden");
    EXPECT_EQ(find(*notes, "Guides/deep/er/x.md")->abs_path, v + "/Guides/deep/er/x.md");
}

TEST(LoadVault, CaseOnlyDifferencesKeepTheWalkOrder) {
    TempDir tmp;
    const std::string v = tmp.path();
    write_file(v + "/Guides/Intro.md", "upper");
    write_file(v + "/guides/intro.md", "lower");
    write_file(v + "/Apple.md", "");
    write_file(v + "/zebra.md", "");
    // Lower-cased, this is "guides.md", which sorts before everything in either folder because "."
    // (0x2E) is less than "/" (0x2F).
    write_file(v + "/GUIDES.md", "");

    // Which of the two folders the file system lists first decides their order.
    std::vector<std::string> listed;
    DIR* d = ::opendir(v.c_str());
    while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name) == "Guides" || std::string_view(e->d_name) == "guides")
            listed.push_back(e->d_name);
    ::closedir(d);
    // Where the file system ignores case, the two folders are one and a single name is found; the
    // test then ends here, since the tie it is about cannot arise.
    ASSERT_EQ(listed.size(), 2u);

    auto notes = load_vault(v);
    ASSERT_TRUE(notes.ok());
    // "Guides/Intro.md" and "guides/intro.md" have the same sort key, so the sort must leave equal
    // keys in the order the walk met them. An unstable sort could swap them.
    EXPECT_EQ(rel_paths(*notes), (std::vector<std::string>{"Apple.md", "GUIDES.md",
                                                           listed[0] == "Guides" ? "Guides/Intro.md" : "guides/intro.md",
                                                           listed[0] == "Guides" ? "guides/intro.md" : "Guides/Intro.md",
                                                           "zebra.md"}));
}

TEST(LoadVault, BadBytesGiveEmptyContentAndReplacedNames) {
    TempDir tmp;
    const std::string v = tmp.path();
    // A lone 0xE9 is "é" in Latin-1 but an incomplete sequence in UTF-8, so the note stays in the
    // list while its text is dropped.
    write_file(v + "/latin1.md", "caf\xE9");
    write_file(v + "/caf\xE9.md", "ok");
    write_file(v + "/back\\slash.md", "bs");
    write_file(v + "/empty.md", "");

    auto notes = load_vault(v);
    ASSERT_TRUE(notes.ok());
    ASSERT_EQ(notes->size(), 4u);
    EXPECT_EQ(find(*notes, "latin1.md")->content, "");
    // The bad byte in the file name is reported as U+FFFD (EF BF BD) in all three name fields. The
    // reported path therefore no longer names the file on disk, and the text "ok" shows that the
    // read went by the raw name.
    const Note* bad = find(*notes, "caf\xEF\xBF\xBD.md");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->name, "caf\xEF\xBF\xBD");
    EXPECT_EQ(bad->abs_path, v + "/caf\xEF\xBF\xBD.md");
    EXPECT_EQ(bad->content, "ok");
    // A backslash in a file name turns into "/" in the relative path, but `name` comes from the
    // file name itself and keeps it. The last part of `rel_path` is thus not a substitute for
    // `name`.
    const Note* bs = find(*notes, "back/slash.md");
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->name, "back\\slash");
    EXPECT_EQ(bs->content, "bs");
}

TEST(LoadVault, FollowsTheVaultLinkButNoLinkToAFolderBelowIt) {
    TempDir tmp;
    const std::string v = tmp / "real";
    write_file(v + "/own.md", "own");
    write_file(tmp / "outside/real.md", "outside text");
    write_file(tmp / "outside/inner.md", "inner");
    fs::create_symlink(tmp / "outside/real.md", v + "/link.md");
    fs::create_symlink(tmp / "outside", v + "/folder-link");
    fs::create_symlink(tmp / "outside", v + "/folder-link.md");  // a link to a folder is no note
    fs::create_symlink(v + "/loop-a.md", v + "/loop-b.md");
    fs::create_symlink(v + "/loop-b.md", v + "/loop-a.md");
    fs::create_symlink(tmp / "missing.md", v + "/dangling.md");
    // Following this link would walk the vault inside itself without end; not descending into
    // links below the vault is what stops it.
    fs::create_symlink(v, v + "/self");  // a folder loop
    fs::create_symlink(v, tmp / "vault-link");
    // A committed link may not pull an arbitrary file from outside the vault into it;
    // inside the vault any regular file may stand behind a note's name.
    write_file(tmp / "outside/id_rsa", "private key");
    // Both this link and "link.md" lead outside the vault. "link.md" is listed because its target
    // is itself a ".md" file; this target is not, so the link is left out, although its own name
    // ends in ".md".
    fs::create_symlink(tmp / "outside/id_rsa", v + "/secret.md");
    write_file(v + "/plain.txt", "inside text");
    fs::create_symlink(v + "/plain.txt", v + "/inside.md");

    // Through "vault-link", the target of "inside.md" does not begin with the vault path as
    // passed. Whether a target lies inside must therefore be decided on resolved locations, not by
    // comparing the path text.
    for (const std::string& path : {v, tmp / "vault-link"}) {
        auto notes = load_vault(path);
        ASSERT_TRUE(notes.ok()) << notes.error();
        EXPECT_EQ(rel_paths(*notes), (std::vector<std::string>{"inside.md", "link.md", "own.md"})) << path;
        EXPECT_EQ(find(*notes, "inside.md")->content, "inside text");
        const Note* link = find(*notes, "link.md");
        EXPECT_EQ(link->content, "outside text");
        EXPECT_EQ(link->name, "link");
        // The absolute path is built on the vault path as the caller gave it, with neither the
        // vault link nor the note link resolved.
        EXPECT_EQ(link->abs_path, path + "/link.md");
    }
}

TEST(LoadVault, RejectsWhatIsNotAFolderAndJoinsWithOneSlash) {
    TempDir tmp;
    write_file(tmp / "v/sub/n.md", "n");
    write_file(tmp / "file.md", "x");
    // The last path has a NUL after the name of a folder that exists. A C call would stop at the
    // NUL and find "v", so the whole string has to be judged, and the message repeats it in full.
    for (const std::string& bad : {tmp / "file.md", tmp / "missing", std::string(), tmp / "v" + '\0' + "x"}) {
        auto r = load_vault(bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Not a folder: " + bad);
    }
    // One or more trailing slashes are dropped before joining, so the three spellings give the
    // same `abs_path`.
    for (const std::string& path : {tmp / "v", tmp / "v/", tmp / "v//"}) {
        auto notes = load_vault(path);
        ASSERT_TRUE(notes.ok());
        ASSERT_EQ(notes->size(), 1u);
        EXPECT_EQ(notes->front().rel_path, "sub/n.md");
        EXPECT_EQ(notes->front().abs_path, tmp / "v/sub/n.md") << path;
    }
}

// The first notes are handed over before the last are read: a note rewritten while the
// first is being taken is seen with its new text. Stopping early ends the reading.
TEST(ForEachNote, HandsNotesOverAsTheyAreReadInLoadOrder) {
    TempDir tmp;
    const std::string v = tmp / "v";
    char name[32];
    // Files are created from the highest number down, so creation order cannot pass for load
    // order. The zero padding makes text order equal number order within a folder: the load starts
    // at "d0/n0000.md" and ends at "d6/n0993.md".
    for (int i = 999; i >= 0; --i) {
        std::snprintf(name, sizeof name, "/d%d/n%04d.md", i % 7, i);
        write_file(v + name, "old " + std::to_string(i));
    }
    auto whole = load_vault(v);
    ASSERT_TRUE(whole.ok());

    std::vector<Note> seen;
    auto count = for_each_note(v, [&](Note& n) {
        // `seen` is empty only during the first call, so the last note is rewritten once, while
        // the first is being handed over. With 1000 notes the last lies in a later batch and has
        // not been read yet.
        if (seen.empty()) write_file(v + "/" + whole->back().rel_path, "new");
        seen.push_back(std::move(n));
        return true;
    });
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1000u);
    EXPECT_EQ(rel_paths(seen), rel_paths(*whole));
    EXPECT_EQ(seen.front().content, whole->front().content);
    EXPECT_EQ(seen.back().content, "new");

    size_t taken = 0;
    // The callback answers true for notes 1 and 2 and false for note 3. It has run three times by
    // then, but the refused note is not counted, so the answer is 2.
    auto stopped = for_each_note(v, [&](Note&) { return ++taken < 3; });
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(*stopped, 2u);
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(for_each_note(tmp / "missing", [](Note&) { return true; }).error(), "Not a folder: " + tmp / "missing");
}

// Parts of the load order taken side by side make up the whole, in order: the bounds
// compare as lower-cased paths, so notes differing only in case stay in one part.
TEST(ForEachNote, PartsOfTheLoadOrderMakeUpTheWhole) {
    TempDir tmp;
    const std::string v = tmp / "v";
    // The load order is "a.md", the twins "B.md" and "b.md", "c/d.md", "C/e.md", "z.md", "Ä.md".
    // The folders "c" and "C" interleave because only the lower-cased path counts.
    for (const char* f : {"a.md", "B.md", "b.md", "c/d.md", "C/e.md", "Ä.md", "z.md"}) write_file(v + "/" + f, f);
    auto whole = load_vault(v);
    ASSERT_TRUE(whole.ok());
    auto part = [&](NoteRange range) {
        std::vector<Note> out;
        auto n = for_each_note(v, [&](Note& note) { out.push_back(std::move(note)); return true; }, range);
        EXPECT_TRUE(n.ok());
        return rel_paths(out);
    };
    // Bounds need not name a note. With {"b.md", "C/E.md"} the parts are "a.md"; then the twins
    // and "c/d.md"; then "C/e.md" and the rest. With {"0", "a.md"} the first two parts are empty,
    // since the upper bound is exclusive, and the third holds everything.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"b.md", "C/E.md"}, {"B.md", "z.md"}, {"c/d.md", "zz"}, {"0", "a.md"}}) {
        // The end of one part is the start of the next. Because `from` is inclusive and `before`
        // exclusive, a note on a boundary appears exactly once in the joined list. For {"", ""}
        // each of the three parts is the whole vault, hence the cut to one copy below.
        std::vector<std::string> joined = part({"", from});
        for (const std::string& p : part({from, to})) joined.push_back(p);
        for (const std::string& p : part({to, ""})) joined.push_back(p);
        if (to.empty()) joined.resize(whole->size());  // an open end takes the rest once
        EXPECT_EQ(joined, rel_paths(*whole)) << from << " .. " << to;
    }
    // The two case twins, in the order the whole load gives them.
    std::vector<std::string> twins;
    for (const Note& n : *whole)
        if (n.rel_path == "B.md" || n.rel_path == "b.md") twins.push_back(n.rel_path);
    // The lower bound "b.md" must also admit "B.md", and "c" ends the range before "c/d.md", as a
    // prefix sorts before any longer path.
    EXPECT_EQ(part({"b.md", "c"}), twins);
    EXPECT_EQ(part({"C/D.MD", ""}), (std::vector<std::string>{"c/d.md", "C/e.md", "z.md", "Ä.md"}));
}

TEST(LoadVault, SkipsUnreadableFoldersAndListsUnreadableNotesEmpty) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir tmp;
    write_file(tmp / "locked/a.md", "a");
    write_file(tmp / "secret.md", "s");
    write_file(tmp / "open.md", "o");
    ::chmod((tmp / "locked").c_str(), 0);
    ::chmod((tmp / "secret.md").c_str(), 0);
    auto notes = load_vault(tmp.path());
    ASSERT_TRUE(notes.ok());
    // A folder that cannot be opened hides its notes, whereas an unreadable file is still known by
    // name from its folder and keeps its place in the list. Neither makes the load fail.
    EXPECT_EQ(rel_paths(*notes), (std::vector<std::string>{"open.md", "secret.md"}));
    EXPECT_EQ(find(*notes, "secret.md")->content, "");
}

TEST(LoadVault, ReadsManyNotesAndLargeOnesWhole) {
    TempDir tmp;
    // Each text carries its own number and a length that grows with it, so a text attached to the
    // wrong note, or cut short, is noticed when the loop below rebuilds it from the note's name.
    for (int i = 0; i < 300; ++i)
        write_file(tmp / ("d" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md"),
                   "note " + std::to_string(i) + std::string(i * 13, 'x'));
    const std::string big(50u << 20, 'b');
    write_file(tmp / "big.md", big);

    auto notes = load_vault(tmp.path());
    ASSERT_TRUE(notes.ok());
    ASSERT_EQ(notes->size(), 301u);
    EXPECT_EQ(find(*notes, "big.md")->content.size(), big.size());
    for (const Note& n : *notes) {
        // "big.md" has no number after its first letter, so `std::stoi` would throw on it.
        if (n.rel_path == "big.md") continue;
        const int i = std::stoi(n.name.substr(1));
        EXPECT_EQ(n.content, "note " + std::to_string(i) + std::string(i * 13, 'x')) << n.rel_path;
    }
    // The notes are moved in, so the large text is not copied; `notes` must not be used for its
    // contents after this.
    const std::string json = notes_json(std::move(*notes));
    size_t records = 0;
    // Stepping `at` past the start of each match keeps the search from finding the same one again.
    // The note texts hold no quotes, so each match is the start of a record.
    for (size_t at = 0; (at = json.find("{\"rel_path\":", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 301u);
    EXPECT_GT(json.size(), big.size());
}

// A (sparse) file of a terabyte reads as unreadable: listed empty, on the reader
// threads of a large vault and on the caller's thread of a small one alike.
TEST(LoadVault, ANoteLargerThanMemoryIsListedEmpty) {
    if (!testing::huge_allocations_fail()) GTEST_SKIP() << "this kernel grants any allocation";
    for (int others : {3, 100}) {
        TempDir tmp;
        for (int i = 0; i < others; ++i) write_file(tmp / ("n" + std::to_string(i) + ".md"), "x");
        write_file(tmp / "huge.md", "");
        // Sets the length to 2^40 bytes without writing data. The cast comes first because
        // shifting a plain 32-bit int by 40 is undefined.
        ASSERT_EQ(::truncate((tmp / "huge.md").c_str(), off_t(1) << 40), 0);
        auto notes = load_vault(tmp.path());
        ASSERT_TRUE(notes.ok()) << notes.error();
        ASSERT_EQ(notes->size(), size_t(others) + 1);
        EXPECT_EQ(find(*notes, "huge.md")->content, "");
        EXPECT_EQ(find(*notes, "n0.md")->content, "x");
    }
}

TEST(ListVault, ListsWhatALoadWouldInTheSameOrderWithStampsThatFollowRewrites) {
    TempDir tmp;
    const std::string v = tmp / "v";
    for (const char* f : {"c.md", "B.md", "a.md", "Guides/Zeta.md", "guides/intro.md", ".obsidian/x.md", "img.png"})
        write_file(v + "/" + f, std::string("text of ") + f);
    write_file(tmp / "outside/id_rsa", "private key");
    fs::create_symlink(tmp / "outside/id_rsa", v + "/secret.md");
    fs::create_symlink(v + "/a.md", v + "/alias.md");

    // Notes last modified an hour ago have settled: their stamps repeat.
    for (const auto& entry : fs::recursive_directory_iterator(v))
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));

    auto notes = load_vault(v);
    auto listed = list_vault(v);
    ASSERT_TRUE(notes.ok() && listed.ok());
    ASSERT_EQ(listed->size(), notes->size());
    for (size_t i = 0; i < notes->size(); ++i) {
        const NoteEntry& e = (*listed)[i];
        const Note& n = (*notes)[i];
        EXPECT_EQ(e.rel_path, n.rel_path);
        EXPECT_EQ(e.abs_path, n.abs_path);
        EXPECT_EQ(e.name, n.name);
        // For "alias.md" this also shows that the size is that of the file behind the link; the
        // link's own size would be the length of its target path.
        EXPECT_EQ(e.size, n.content.size()) << n.rel_path;
    }

    // A rewrite of the same size and a replacement through rename change the stamp;
    // the other notes keep theirs.
    auto stamp_of = [&](const std::string& rel) {
        // Lists the vault afresh on each call, so the stamps compared below are taken before and
        // after each change on disk.
        auto again = list_vault(v);
        for (const NoteEntry& e : *again)
            if (e.rel_path == rel) return e.stamp;
        return std::string("missing");
    };
    const std::string c = stamp_of("c.md"), b = stamp_of("B.md"), a = stamp_of("a.md");
    // Old and new text are both 12 bytes long, so the size alone could not reveal this rewrite.
    write_file(v + "/c.md", "TEXT OF c.md");
    EXPECT_NE(stamp_of("c.md"), c);
    // "tmp" has no ".md" extension and is no note until the rename puts it in place of "B.md".
    // Text and size stay the same, but another file now stands behind the name.
    write_file(v + "/tmp", "text of B.md");
    fs::rename(v + "/tmp", v + "/B.md");
    EXPECT_NE(stamp_of("B.md"), b);
    EXPECT_EQ(stamp_of("a.md"), a);

    EXPECT_EQ(list_vault(v + "/c.md").error(), "Not a folder: " + v + "/c.md");
    EXPECT_EQ(note_entries_json({NoteEntry{"a\"b.md", "/v/a\"b.md", "a\"b", 3, "1:3:4.5:6.7"}}),
              R"([{"rel_path":"a\"b.md","abs_path":"/v/a\"b.md","name":"a\"b","size":3,"stamp":"1:3:4.5:6.7"}])");
}

TEST(OpeningNote, PicksTheNoteTheFirstLinkNamesElseTheFirstInLoadOrder) {
    // `links` is in order of preference: a later text counts only when none before it names a
    // note.
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> links;
        std::string want;  // rel path, "" for none
    };
    // In the heading case, " home#Top|start " loses its label, heading and blanks and becomes
    // "home", which matches "Home.md" lower-cased. In the last two backslash cases the key is
    // "a/b.md": "-" (0x2D) sorts before "/" (0x2F) and "0" (0x30) after it, so "a-c.md" wins over
    // it but "a0.md" does not.
    const std::vector<Case> cases = {
        // No link names a note: the first in load order (lower-cased path order).
        {{"c.md", "B.md", "Guides/a.md"}, {"Orvo Business Map", "Home"}, "B.md"},
        // A name held twice: the later in load order, as a link index keeps the last.
        {{"a.md", "Home.md", "zz/home.md", "m/HOME.md"}, {"Orvo Business Map", "Home"}, "zz/home.md"},
        // The first link that names anything wins, wherever its note lies.
        {{"Home.md", "Deep/er/Orvo Business Map.md"}, {"Orvo Business Map", "Home"}, "Deep/er/Orvo Business Map.md"},
        // Heading, label and blanks are not part of the target; "x.md" falls back to "x".
        {{"a.md", "Home.md"}, {" home#Top|start "}, "Home.md"},
        {{"a.md", "Home.md"}, {"Home.md"}, "Home.md"},
        // That fallback still comes before the next link's target.
        {{"Home.md", "Plan.md"}, {"Plan.md", "Home"}, "Plan.md"},
        // A relative path names its note too.
        {{"a.md", "x/Plan.md", "Plan.md"}, {"X/plan"}, "x/Plan.md"},
        // Keys of paths beyond ASCII lower-case the same, and sort after ASCII ones by
        // their bytes; a backslash sorts as a slash.
        {{"Zeta.md", "\xC3\x84rger.md"}, {"Home"}, "Zeta.md"},
        {{"a.md", "\xC3\x84rger.md", "b.md"}, {"\xC3\xA4RGER"}, "\xC3\x84rger.md"},
        {{"a\\b.md", "a-c.md"}, {"Home"}, "a-c.md"},
        {{"a\\b.md", "a0.md"}, {"Home"}, "a/b.md"},
        // Ignored folders and other files hold no notes.
        {{".git/Home.md", "_assets/a.md", "img.png"}, {"Home"}, ""},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string v = tmp / "v";
        fs::create_directories(v);
        for (const std::string& f : c.files) write_file(v + "/" + f, "text of " + f);
        // The files are dated an hour back so that their stamps have settled. A file just written
        // gets a stamp that no other listing repeats, and the comparison of whole entries at the
        // end of the loop would then fail.
        for (const auto& entry : fs::recursive_directory_iterator(v))
            if (entry.is_regular_file())
                fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
        auto got = opening_note(v, c.links);
        ASSERT_TRUE(got.ok()) << got.error();
        SCOPED_TRACE(c.want);
        // A vault without notes is a success that holds no entry, distinct from the error for a
        // path that is not a folder.
        if (c.want.empty()) {
            EXPECT_FALSE(got->has_value());
            continue;
        }
        ASSERT_TRUE(got->has_value());
        // The entry is the listing's, stamp included.
        auto listed = list_vault(v);
        ASSERT_TRUE(listed.ok());
        const NoteEntry* same = nullptr;
        for (const NoteEntry& e : *listed)
            if (e.rel_path == c.want) same = &e;
        ASSERT_NE(same, nullptr);
        // The first `*` unwraps the Result and the second the optional; the defaulted comparison
        // then covers all fields, stamp included.
        EXPECT_EQ(**got, *same);
    }
    TempDir tmp;
    write_file(tmp / "f.md", "x");
    EXPECT_EQ(opening_note(tmp / "f.md", {}).error(), "Not a folder: " + (tmp / "f.md"));
}

TEST(NotesJson, WritesRecordsInFieldOrderWithJsonEscapes) {
    std::vector<Note> notes = {
        {"a.md", "/v/a.md", "a", "---\ntitle: \"Q\"\n---\n\tC:\\path \x01 caf\xC3\xA9 \xE2\x80\x94"},
        {"b.md", "/v/b.md", "b", ""},
    };
    // `notes` is passed as an lvalue, so `notes_json` works on a copy and frees the texts of that
    // copy.
    EXPECT_EQ(notes_json(notes),
              R"([{"rel_path":"a.md","abs_path":"/v/a.md","name":"a","content":"---\ntitle: \"Q\"\n---\n\tC:\\path \u0001 café —"},)"
              R"({"rel_path":"b.md","abs_path":"/v/b.md","name":"b","content":""}])");
    EXPECT_EQ(notes_json({}), "[]");
}

}  // namespace
}  // namespace oq
