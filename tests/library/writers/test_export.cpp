#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "library/writers/export.hpp"
#include "library/writers/file_scheme.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "seqloom_export_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "coi.fas") << ">A\nACGT\n>B\nAC\n";
        std::ofstream(dir_ / "16S.fas") << ">A\nGG\n";
        fs::create_directory(dir_ / "more");
        std::ofstream(dir_ / "more" / "coi.fas") << ">C\nTTTT\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Everything in the folder except the inputs.
    std::vector<std::string> outputs() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const auto name = e.path().filename().string();
            if (name != "coi.fas" && name != "16S.fas" && name != "more") out.push_back(name);
        }
        return out;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(ExportTest, WritesThroughTheSchemeWriter) {
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    export_inputs({dir_ / "coi.fas", dir_ / "16S.fas"}, *writer, dir_ / "all.fas");
    EXPECT_EQ(slurp(dir_ / "all.fas"), ">A\nACGTGG\n>B\nAC----\n");
    EXPECT_EQ(outputs(), std::vector<std::string>{"all.fas"});

    // An existing file is replaced.
    export_inputs({dir_ / "16S.fas"}, *writer, dir_ / "all.fas");
    EXPECT_EQ(slurp(dir_ / "all.fas"), ">A\nGG\n");

    auto zipped = scheme_writer(FileScheme::MultiFasta, FileCompression::ZipArchive);
    EXPECT_EQ(zipped->type(), FileType::ZipArchive);
    export_inputs({dir_ / "coi.fas"}, *zipped, dir_ / "m.zip");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "m.zip"));
}

TEST_F(ExportTest, FailuresLeaveTheDestinationAsItWas) {
    std::ofstream(dir_ / "keep.fas") << "old";
    auto writer = scheme_writer(FileScheme::ConcatFasta, FileCompression::Uncompressed);
    try {
        export_inputs({dir_ / "coi.fas", dir_ / "16S.fas", dir_ / "more" / "coi.fas"}, *writer, dir_ / "keep.fas");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate charsets from \"" + (dir_ / "coi.fas").string() + "\"");
    }
    EXPECT_EQ(slurp(dir_ / "keep.fas"), "old");

    EXPECT_THROW(export_inputs({dir_ / "missing.fas"}, *writer, dir_ / "keep.fas"), Error);
    EXPECT_EQ(slurp(dir_ / "keep.fas"), "old");

    auto multi = scheme_writer(FileScheme::MultiPhylip, FileCompression::Uncompressed);
    fs::create_directory(dir_ / "taken");
    try {
        export_inputs({dir_ / "coi.fas"}, *multi, dir_ / "taken");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Destination must be the name of a new directory");
    }
    // No temporary folder is left behind.
    std::vector<std::string> expected = {"keep.fas", "taken"};
    auto got = outputs();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST(FileScheme, NamesLabelsAndContainers) {
    EXPECT_EQ(file_schemes().size(), 10u);
    EXPECT_EQ(label(FileScheme::ConcatTab), "Tabfile");
    EXPECT_EQ(scheme_from_name("iqtree"), FileScheme::IQTree);
    EXPECT_EQ(scheme_from_name("nexus"), std::nullopt);
    EXPECT_EQ(container(FileScheme::MultiAli), FileType::Directory);
    EXPECT_EQ(output_container(FileScheme::MultiAli, FileCompression::ZipArchive), FileType::ZipArchive);
    EXPECT_EQ(scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed)->format(), FileFormat::Nexus);
}

TEST(ValueFromText, ParsesToTheFieldsType) {
    auto writer = scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed);
    struct Case {
        std::string key, text;
        Value value;
    };
    const std::vector<Case> cases = {
        {"padding", "?", "?"},         {"padding", "Unpadded", ""},
        {"case", "Upper", TextCase::Upper}, {"case", "lowercase", TextCase::Lower},
        {"justification", "Center", Justification::Center}, {"justification", "none", Justification::NoJust},
        {"separator", "tab", "\t"},    {"separator", "space", " "},
        {"sanitize", "false", false},  {"adjust_frames", "yes", true},
    };
    for (const auto& c : cases) EXPECT_EQ(value_from_text(writer->field(c.key), c.text), c.value) << c.key << c.text;
    EXPECT_THROW(value_from_text(writer->field("padding"), "X"), ValueError);
    EXPECT_THROW(value_from_text(writer->field("sanitize"), "maybe"), ValueError);
    Field n("n", {.type = ValueType::Int});
    EXPECT_EQ(value_from_text(n, "42"), Value(42));
    EXPECT_THROW(value_from_text(n, "4x"), ValueError);
}
