// seqloom-cli export --jobs: the same files and the same progress whatever the
// number of engine children; a failing marker named; a number out of range
// refused.

#include <gtest/gtest.h>

#include <map>

#include "engines/multiple_sequence_alignment.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

// Keys are bare file names, without the folder, so the maps of two output folders compare equal
// when names and bytes both match.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = test::read_file(e.path());
    return files;
}

// The search starts again from the front after an erase, so the part is gone even where a removal
// joined its halves. The part must not be empty: an empty one is found at 0 forever and the loop
// would not end.
std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

class JobsCliTest : public ::testing::Test {
protected:
    // Markers get different sizes and seeds of arguments: m0 is made from 7, 70 and 60, m3 from
    // 10, 100 and 63, so outputs swapped between markers would show as a difference.
    void SetUp() override {
        for (int m = 0; m < 4; ++m) {
            std::string name = std::to_string(m);
            name.insert(name.begin(), 'm');  // (GCC 12 warns, wrongly, on "m" + ...)
            inputs_.push_back((temp_.work() / (name + ".fas")).string());
            test::write_file(inputs_.back(), test::fasta_text(test::marker_sequences(
                                                 7 + m, 70 + 10 * m, 60 + static_cast<unsigned>(m), true)));
        }
    }
    // Runs that share a fixture differ just in the output folder and the --jobs value, so a
    // difference in their results comes from one of those two.
    test::ProgramResult export_with(const fs::path& out, const std::string& jobs) const {
        std::vector<std::string> args = {"export", "-o",          out.string(), "--scheme",     "MultiFasta",
                                         "--align-all", "--strategy", "ginsi",       "--tree-concat", "--tree-markers",
                                         "--jobs",      jobs};
        args.insert(args.end(), inputs_.begin(), inputs_.end());
        return test::run(SEQLOOM_CLI, args);
    }

    test::PrivateTemp temp_;
    std::vector<std::string> inputs_;
};

TEST_F(JobsCliTest, OneOrTwoAtOnceWriteTheSameFilesAndProgress) {
    const fs::path one = temp_.work() / "one", two = temp_.work() / "two";
    const auto a = export_with(one, "1");
    const auto b = export_with(two, "2");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const auto files = contents(one);
    EXPECT_EQ(files.size(), 9u);  // four markers, their trees and the concatenated one
    EXPECT_EQ(files, contents(two));
    // The runs write to different folders, so each log loses its own path first. What is left is
    // compared as one text, which makes the order of the messages part of the check.
    EXPECT_EQ(without(a.err, one.string()), without(b.err, two.string()));
    // Two logs could also be equal by both being empty; this line proves that progress was
    // reported.
    EXPECT_NE(a.err.find("Aligning sequence 4/4: m3\n"), std::string::npos) << a.err;
    EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
}

TEST_F(JobsCliTest, AFailingMarkerIsNamedAndBadNumbersAreRefused) {
    // MAFFT that fails on the marker holding the sample BOOM, the third of four.
    test::write_file(inputs_[2], test::read_file(inputs_[2]) + ">BOOM\nACGTTGCA\n");
    const fs::path engine = temp_.work() / "mafft";
    fs::create_directory(engine);
    for (const char* program : {"countlen", "dvtditr"}) fs::create_symlink(mafft_program(program), engine / program);
    for (const char* program : {"tbfast", "disttbfast"}) {
        // The script looks for BOOM in the file named infile in its working directory. If found,
        // it writes to standard error and exits with 3; otherwise exec hands the untouched
        // arguments to the real program, so the other markers align as usual.
        test::write_file(engine / program, "#!/bin/sh\nif grep -q BOOM infile; then echo 'cannot align BOOM' >&2; exit 3; "
                                           "fi\nexec '" + mafft_program(program).string() + "' \"$@\"\n");
        fs::permissions(engine / program, fs::perms::owner_all);
    }
    {
        test::ScopedEnv use("SEQLOOM_MAFFT_LIBEXEC", engine.string());
        const fs::path out = temp_.work() / "out";
        const auto r = export_with(out, "2");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("EngineError: Aligning \"m2\": MAFFT program 'tbfast' failed with exit status 3"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("cannot align BOOM"), std::string::npos) << r.err;  // the end of the log
        // The failure leaves no output folder behind, although three of the four markers can be
        // aligned.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(temp_.leftovers(), std::vector<std::string>{});
    }
    // Two numbers below the range, a word and a number above it. Status 2 marks a refused command
    // line, where the engine failure above gave 1.
    for (const char* jobs : {"0", "-1", "two", "100000"}) {
        const auto r = export_with(temp_.work() / "out", jobs);
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_NE(r.err.find("--jobs needs a number from 1 to "), std::string::npos) << jobs << ": " << r.err;
    }
}

}  // namespace
}  // namespace seqloom
