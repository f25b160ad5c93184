// The outlier analysis's input read by the formats layer: the records a FASTA
// text gives, and the errors that name the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/temp_dir.hpp"
#include "library/diagnostics/outlier_input.hpp"
#include "library/formats/format_errors.hpp"

using namespace seqloom;
using ::testing::HasSubstr;

namespace {

std::vector<std::pair<std::string, std::string>> drain(InputSequence input) {
    std::vector<std::pair<std::string, std::string>> out;
    while (auto record = input.next()) out.emplace_back(record->name, record->sequence);
    return out;
}

// Text before the first record, a name with spaces around it, CR LF and lone
// CR line ends, a wrapped sequence with trailing spaces, blank lines, a record
// with no sequence and a last line without its end.
constexpr const char* kText = "junk\n> A1 sample \r\nAC\rGT  \n\n>B2\n>C3\nTT";
const std::vector<std::pair<std::string, std::string>> kRecords = {{" A1 sample", "ACGT"}, {"B2", ""}, {"C3", "TT"}};

TEST(OutlierInput, ReadsFastaByPathAndFromAStream) {
    TempDir dir("outlier_input");
    const auto path = dir.path() / "COI.v1.fas";
    std::ofstream(path, std::ios::binary) << kText;

    InputSequence by_path = read_outlier_input(path);
    EXPECT_EQ(by_path.name, path.string());  // the outputs are named after it
    EXPECT_EQ(drain(std::move(by_path)), kRecords);

    std::istringstream in(kText);
    InputSequence by_stream = read_outlier_input(in, "stdin", "FASTA");
    EXPECT_EQ(by_stream.name, "stdin");
    EXPECT_EQ(drain(std::move(by_stream)), kRecords);
}

TEST(OutlierInput, ErrorsNameTheFile) {
    TempDir dir("outlier_input");
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
        return dir.path() / name;
    };
    const auto twice = write("twice.fas", ">a\nAC\n>b\nAG\n>a\nAT\n");
    const auto none = write("none.fas", "ACGT\n");
    const auto missing = dir.path() / "missing.fas";

    try {
        read_outlier_input(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const IOError& e) {
        EXPECT_THAT(e.what(), HasSubstr(missing.string()));
    }
    // A sample named twice is refused as in every other step.
    try {
        read_outlier_input(twice);
        ADD_FAILURE() << "a sample named twice was read";
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()), "sample \"a\" is named twice, on lines 1 and 5; a marker file names each "
                                         "sample once (" + twice.string() + ", line 5)");
    }
    for (const bool stream : {false, true}) {
        std::istringstream text("ACGT\n");
        try {
            stream ? read_outlier_input(text, "stdin") : read_outlier_input(none);
            ADD_FAILURE() << "a text without records was read";
        } catch (const ParseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "no line starts with \">\" (" + (stream ? std::string("stdin") : none.string()) + ")");
        }
    }
    // Only FASTA is read, whatever the file holds.
    try {
        read_outlier_input(none, "phylip");
        ADD_FAILURE() << "a format other than FASTA was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Unsupported input format 'phylip': only 'fasta' can be read");
    }
}

}  // namespace
