/*
 * Runs convert on a two-sample FASTA file and checks that its progress text reaches only the given
 * sink, also when no writer exists or no sink is passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/writers/writers.hpp"
#include "support/files.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { temp_.write("coi.fas", ">A\nACGT\n>B\nACGA\n"); }

    TextSink recorder() {
        // Copies the text, since a string_view does not own it. The sink holds this, so it must
        // not outlive the fixture.
        return [this](std::string_view text) { told_.emplace_back(text); };
    }
    test::TempFolder temp_{"seqloom_convert_"};
    // Initialised from temp_, so it has to be declared after it.
    const fs::path dir_ = temp_.path();
    std::vector<std::string> told_;  // one entry per call of the sink
};

}  // namespace

TEST_F(ConvertTest, TellsItsStepsToTheSinkOnly) {
    ::testing::internal::CaptureStdout();
    convert(dir_ / "coi.fas", dir_, "out", FileType::File, FileFormat::Phylip, recorder());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(told_, (std::vector<std::string>{"Input: coi.fas: Single File, Fasta\n",
                                               "Output: out.phy: Single File, Phylip\n"}));
    EXPECT_TRUE(fs::exists(dir_ / "out.phy"));

    // A pair without a writer fails after the input line.
    told_.clear();
    // The output line is absent afterwards, so the writer is looked up before that line is told.
    EXPECT_THROW(convert(dir_ / "coi.fas", dir_, "none", FileType::File, FileFormat::IQTree, recorder()),
                 WriterNotFound);
    EXPECT_EQ(told_, std::vector<std::string>{"Input: coi.fas: Single File, Fasta\n"});

    // Without a sink the conversion runs silently.
    auto writer = get_writer(FileType::Directory, FileFormat::Fasta);
    // This overload takes a ready writer instead of a type and format.
    convert(dir_ / "coi.fas", dir_, "markers", *writer, TextSink());
    EXPECT_TRUE(fs::is_directory(dir_ / "markers"));
}
