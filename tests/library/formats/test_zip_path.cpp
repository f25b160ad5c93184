/*
 * Exercises ZIP archives used as folder trees: archives are written through ZipArchive, then
 * opened as ZipPath to list, join and read members. libzip is called directly where a test
 * inspects how members are stored or needs compressed ones. A new archive reaches its path through
 * close(); one dropped earlier leaves no file. Names that would leave the root raise UnsafeName,
 * while damaged archives, repeated members and suspicious expansion raise BadZipFile.
 */
#include <zip.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/temp_dir.hpp"
#include "format_test_support.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/zip_path.hpp"

using namespace seqloom;
using seqloom::test::fixture;
using seqloom::test::TempFolder;

namespace {

// Folders come out with their trailing slash, so one comparison of these lists covers names, order
// and kind.
std::vector<std::string> names_of(const std::vector<ZipPath>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.at());
    return out;
}

// Builds an archive with the given members through the archive's own writer.
void make_archive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
    auto archive = ZipArchive::open(path, ZipArchive::Mode::Create);
    for (const auto& [name, text] : members) archive->add_text(name, text);
    archive->close();
}

}  // namespace

TEST(ZipPath, ListsLevelsInArchiveOrderWithImpliedFolders) {
    TempFolder dir;
    const auto path = dir / "a.zip";
    // No member is written for sub/ or sub/deep/, so both must be inferred from longer names. The
    // members of sub stand on either side of a.fas, yet sub/ must be listed once, at the place of
    // the first of them.
    make_archive(path, {{"b.fas", ">A\nAC\n"}, {"sub/deep/x.fas", "x"}, {"a.fas", ">B\nGT\n"}, {"sub/y.fas", "y"}});
    const ZipPath root = ZipPath::open(path);
    EXPECT_TRUE(root.is_dir());
    EXPECT_EQ(names_of(root.iterdir()), (std::vector<std::string>{"b.fas", "sub/", "a.fas"}));

    // Joined without a slash, the name still finds the folder; at() then adds the slash and name()
    // leaves it off.
    const ZipPath sub = root / "sub";
    EXPECT_EQ(sub.at(), "sub/");
    EXPECT_TRUE(sub.is_dir());
    EXPECT_FALSE(sub.is_file());
    EXPECT_EQ(sub.name(), "sub");
    EXPECT_EQ(names_of(sub.iterdir()), (std::vector<std::string>{"sub/deep/", "sub/y.fas"}));

    const ZipPath a = root / "a.fas";
    EXPECT_TRUE(a.is_file());
    EXPECT_EQ(a.name(), "a.fas");
    EXPECT_EQ(a.stem(), "a");
    EXPECT_EQ(a.read_text(), ">B\nGT\n");
    EXPECT_EQ(a, ZipPath(root.archive(), "a.fas"));
    // Order goes by name and not by place in the archive, where b.fas comes first.
    EXPECT_LT(a, root / "b.fas");
    // Joining an absent name is no error in itself; exists() tells the difference.
    EXPECT_FALSE((root / "none.fas").exists());
    EXPECT_THROW(a.iterdir(), ValueError);
    EXPECT_EQ(a.string(), path.string() + "/a.fas");
}

TEST(ZipPath, RefusesNamesThatLeaveTheRoot) {
    TempFolder dir;
    make_archive(dir / "a.zip", {{"a.fas", ">A\nAC\n"}});
    const ZipPath root = ZipPath::open(dir / "a.zip");
    const PathLike folder = dir.path();
    // The last name is given its length of 3 because a string built from the bare literal would
    // stop at the NUL and be just "a".
    const std::vector<std::string> unsafe = {"", ".", "..", "../x.fas", "/etc/passwd", "a/b", "a\\b",
                                             std::string("a\0b", 3)};
    // A path in an archive and a plain folder must refuse the same names.
    for (const std::string& name : unsafe) {
        EXPECT_THROW(root / name, UnsafeName) << name;
        EXPECT_THROW(join(folder, name), UnsafeName) << name;
    }
    auto archive = ZipArchive::open(dir / "b.zip", ZipArchive::Mode::Create);
    EXPECT_THROW(archive->create_member("../evil.fas"), UnsafeName);
    EXPECT_THROW(archive->create_member("/evil.fas"), UnsafeName);
    // This one starts harmlessly and leaves the root at its third part: into sub, back up to the
    // root, then up once more.
    EXPECT_THROW(archive->create_member("sub/../../evil.fas"), UnsafeName);
}

TEST(ZipPath, CreatesStoredMembersAndAppends) {
    TempFolder dir;
    const auto path = dir / "out.zip";
    {
        auto archive = ZipArchive::open(path, ZipArchive::Mode::Create);
        const ZipPath root(archive);
        auto out = open_text_output(join(root, "COI.fas"));
        *out << ">A1\n" << std::string(10000, 'A') << "\n";
        out->close();
        // The repeated name is refused at once, while the archive is still open.
        EXPECT_THROW(archive->add_text("COI.fas", "again"), BadZipFile);
        archive->close();
    }
    {
        auto archive = ZipArchive::open(path, ZipArchive::Mode::Append);
        archive->add_text("tree.tre", "(A,B);\n");
        archive->close();
    }
    int error = 0;
    zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(zip_get_num_entries(raw, 0), 2);
    for (zip_uint64_t i = 0; i < 2; ++i) {
        zip_stat_t st;
        zip_stat_index(raw, i, 0, &st);
        // Ten thousand equal letters would shrink greatly, so the stored method shows that the
        // writer does not compress even where it would pay.
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE) << st.name;
    }
    // Frees the handle without writing anything back.
    zip_discard(raw);
    const ZipPath root = ZipPath::open(path);
    EXPECT_EQ(names_of(root.iterdir()), (std::vector<std::string>{"COI.fas", "tree.tre"}));
    EXPECT_EQ((root / "tree.tre").read_text(), "(A,B);\n");
}

TEST(ZipPath, AnArchiveNotClosedLeavesNothingAndAnEmptyOneIsWritten) {
    TempFolder dir;
    // Staging folders go to a temporary folder of this test's own, so that
    // other programs' folders in the shared one cannot disturb the check.
    TempFolder staging;
    const char* saved = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved_value = saved ? saved : "";
    ::setenv("TMPDIR", staging.path().c_str(), 1);
    {
        auto archive = ZipArchive::open(dir / "dropped.zip", ZipArchive::Mode::Create);
        archive->add_text("COI.fas", ">A\nAC\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "dropped.zip"));
    // By default libzip leaves no file for an archive without entries, so this case needs its own
    // check.
    ZipArchive::open(dir / "empty.zip", ZipArchive::Mode::Create)->close();
    EXPECT_TRUE(ZipPath::open(dir / "empty.zip").iterdir().empty());
    // No staging folder outlives its archive.
    for (const auto& entry : std::filesystem::directory_iterator(staging.path()))
        EXPECT_FALSE(is_run_folder_name(entry.path().filename().string())) << entry.path();
    // A variable that was absent is removed again, since an empty value would still leave it set.
    if (saved)
        ::setenv("TMPDIR", saved_value.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(ZipPath, BrokenArchivesGiveNamedErrors) {
    // The checksum of the only member does not match: found when reading it.
    const ZipPath root = ZipPath::open(fixture("corrupt.zip"));
    try {
        root.iterdir().at(0).read_text();
        FAIL();
    } catch (const BadZipFile& e) {
        // The message gives archive and member in the same joined form as ZipPath::string().
        EXPECT_NE(std::string(e.what()).find("corrupt.zip/COI.fas"), std::string::npos) << e.what();
    }
    TempFolder dir;
    // Lengths are passed because the bytes contain NULs, at which a literal would end. probe()
    // looks at less than open() does: it still takes these 22 bytes for a ZIP, and open() refuses
    // them.
    const auto broken = dir.write("broken.zip", std::string("PK\5\6", 4) + std::string(8, '\0') +
                                                    std::string("\x10\0\0\0\xff\xff\0\0\0\0", 10));
    EXPECT_EQ(ZipArchive::probe(broken), ZipArchive::Probe::Zip);
    try {
        ZipPath::open(broken);
        FAIL();
    } catch (const BadZipFile& e) {
        EXPECT_NE(std::string(e.what()).find(broken.string()), std::string::npos) << e.what();
    }
    // Cut short, it is a damaged archive; reading it says so with libzip's reason.
    EXPECT_EQ(ZipArchive::probe(fixture("truncated.zip")), ZipArchive::Probe::Zip);
    try {
        ZipPath::open(fixture("truncated.zip"));
        FAIL();
    } catch (const BadZipFile& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read " + fixture("truncated.zip").string() + ": damaged ZIP archive (Not a zip archive)");
    }
    // The text shares its first two letters with a ZIP file, so probe() must look further than
    // those.
    const auto text = dir.write("PKnotes.txt", "PK is how the file starts\tand a tab\n");
    EXPECT_EQ(ZipArchive::probe(text), ZipArchive::Probe::NotZip);
}

// A member that declares or reaches an expansion no real alignment has is
// refused as a ZIP bomb, in bounded time and memory; an honest size is
// passed on to size the reader's storage.
TEST(ZipPath, ZipBombsAreRefusedBeforeTheyFillTheMemory) {
    // The member claims 4 GB from 30 compressed bytes.
    const ZipPath root = ZipPath::open(fixture("lying_size.zip"));
    try {
        // The refusal must come from opening the member, before any of its text is asked for.
        root.iterdir().at(0).open_bytes();
        FAIL();
    } catch (const BadZipFile& e) {
        EXPECT_NE(std::string(e.what()).find("looks like a ZIP bomb"), std::string::npos) << e.what();
    }
    const ZipPath honest = ZipPath::open(fixture("markers.zip")) / "COI.fas";
    EXPECT_EQ(honest.open_bytes()->size_hint(), std::optional<std::uint64_t>(26));

    // 64 MiB of one letter, deflated to some 64 kB: refused as soon as its
    // size is read, and a text of the same size that compresses as sequences
    // do is read whole.
    TempFolder dir;
    const std::string uniform(std::size_t{64} << 20, 'A');
    std::string varied(std::size_t{20} << 20, 'A');
    std::uint32_t state = 7;
    // Unsigned arithmetic wraps at 32 bits and the top two bits pick a letter: from 7 the first
    // state is 3429651764, which shifted by 30 gives 3, a T. The fixed start makes the same text
    // on each run, and four mixed letters need about two bits each, so it shrinks to roughly a
    // quarter at best.
    for (char& c : varied) c = "ACGT"[(state = state * 1103515245u + 12345u) >> 30];
    for (const auto& [name, text] : {std::pair<std::string, const std::string*>{"bomb.zip", &uniform},
                                     std::pair<std::string, const std::string*>{"real.zip", &varied}}) {
        zip_t* archive = zip_open((dir / name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        ASSERT_NE(archive, nullptr);
        // The final 0 leaves the buffer with the caller. libzip reads it during zip_close, so the
        // text must live until then.
        zip_source_t* source = zip_source_buffer(archive, text->data(), text->size(), 0);
        ASSERT_GE(zip_file_add(archive, "m.fas", source, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    const auto bomb = ZipPath::open(dir / "bomb.zip") / "m.fas";
    EXPECT_THROW(bomb.open_bytes(), BadZipFile);
    EXPECT_EQ((ZipPath::open(dir / "real.zip") / "m.fas").read_text().size(), varied.size());
}
