#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cancel.hpp"
#include "core/error.hpp"
#include "library/formats/text_io.hpp"

using namespace seqloom;
using namespace seqloom::formats;

namespace {

std::vector<std::string> lines_of(LineReader& reader) {
    std::vector<std::string> out;
    while (auto line = reader.next()) out.emplace_back(*line);
    return out;
}

// `open(path)` must fail with an IOError that names the path.
template <typename Open>
void expect_error_naming(const char* path, Open open) {
    try {
        open(path);
        ADD_FAILURE() << "no error for " << path;
    } catch (const IOError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

}  // namespace

TEST(LineReader, AcceptsEveryLineEndAndKeepsBytes) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
        {"\r\r\n", {"", ""}},
        {"\xEF\xBB\xBFx\xff\n", {"\xEF\xBB\xBFx\xff"}},
    };
    const auto path = std::filesystem::temp_directory_path() / "seqloom_text_io_test.txt";
    for (const auto& c : cases) {
        LineReader memory(c.text, "memory");
        EXPECT_EQ(lines_of(memory), c.lines) << c.text;
        std::ofstream(path, std::ios::binary) << c.text;
        LineReader file(path);
        EXPECT_EQ(lines_of(file), c.lines) << c.text;
        EXPECT_EQ(read_text(path), normalize_line_ends(c.text));
    }
    std::filesystem::remove(path);
}

TEST(LineReader, LinesCrossingBlocksAndCrLfSplitAtABlockEnd) {
    // A line end CR LF whose LF starts the next 1 MiB block must still count once.
    const std::size_t block = 1 << 20;
    std::string text(block - 1, 'A');
    text += "\r\nB\n";
    text += std::string(3 * block, 'C');
    const auto path = std::filesystem::temp_directory_path() / "seqloom_text_io_blocks.txt";
    std::ofstream(path, std::ios::binary) << text;
    LineReader reader(path);
    const auto lines = lines_of(reader);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), block - 1);
    EXPECT_EQ(lines[1], "B");
    EXPECT_EQ(lines[2].size(), 3 * block);
    EXPECT_EQ(reader.line_number(), 3u);
    std::filesystem::remove(path);
}

TEST(LineReader, MissingFileNamesIt) {
    expect_error_naming("/nonexistent/seqloom/file.fas", [](const char* path) { LineReader reader(path); });
}

TEST(TextFileWriter, CopiedAndKeptTextsComeOutInOrder) {
    // Short and long kept texts, copies of temporaries, more pieces than one
    // gathered write takes, and texts larger than the buffer, interleaved.
    const auto path = std::filesystem::temp_directory_path() / "seqloom_text_writer.txt";
    std::vector<std::string> kept;
    for (int i = 0; i < 3000; ++i) kept.push_back(std::string(static_cast<std::size_t>(i % 700), char('a' + i % 26)));
    kept.push_back(std::string(std::size_t{3} << 20, 'K'));
    std::string expected;
    {
        TextFileWriter out(path);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            std::string label = ">";
            label.append(std::to_string(i)).append("\n");
            out.write(label);
            out.write_kept(kept[i]);
            expected += label + kept[i];
            if (i == 1500) {
                const std::string big(std::size_t{2} << 20, 'B');
                out.write(big);
                expected += big;
                out.release_kept();
            }
        }
        out.write("end\n");
        expected += "end\n";
        out.close();
        EXPECT_THROW(out.write("late"), IOError);
    }
    EXPECT_EQ(read_text(path), expected);
    std::filesystem::remove(path);
}

TEST(TextFileWriter, AbandonedWriterKeepsCopiesButNotKeptTexts) {
    const auto path = std::filesystem::temp_directory_path() / "seqloom_text_writer_abandoned.txt";
    {
        TextFileWriter out(path);
        out.write("copied\n");
    }
    EXPECT_EQ(read_text(path), "copied\n");
    {
        TextFileWriter out(path);
        out.write("copied\n");
        auto gone = std::make_unique<std::string>(1000, 'X');
        out.write_kept(*gone);
        gone.reset();  // as when the table goes with a failure before close()
    }
    EXPECT_EQ(read_text(path), "");
    std::filesystem::remove(path);
}

TEST(TextFileWriter, UnwritableFileNamesIt) {
    expect_error_naming("/nonexistent/seqloom/out.fas", [](const char* path) { TextFileWriter out(path); });
}

TEST(TextFileWriter, AFullDeviceFailsTheWriteAndTheClose) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    {
        TextFileWriter out("/dev/full");
        out.write("short\n");
        EXPECT_THROW(out.close(), IOError);  // the buffered text fails when it is sent
    }
    {
        TextFileWriter out("/dev/full");
        EXPECT_THROW(out.write(std::string(std::size_t{2} << 20, 'A')), IOError);
        EXPECT_THROW(out.close(), IOError);  // a caller going on after the error still hears of it
    }
}

// A cancel reaches the reading of a large text: the line reader and read_all
// run the thread's check as they go, not once per file.
TEST(TextCancel, LargeTextsAreReadWithCancellationPoints) {
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += "ACGTACGT\n";
    int checks = 0;
    {
        const CancelScope scope([&] { ++checks; });
        LineReader reader(std::string(text), "big");
        while (reader.next()) {
        }
    }
    EXPECT_GE(checks, 200'000 / 65'536);

    // A source that hands out small pieces: a check before each.
    struct Pieces : ByteSource {
        std::string_view left;
        explicit Pieces(std::string_view text) : ByteSource("pieces"), left(text) {}
        std::size_t read(char* buffer, std::size_t size) override {
            const std::size_t n = std::min({size, left.size(), std::size_t{4096}});
            std::memcpy(buffer, left.data(), n);
            left.remove_prefix(n);
            return n;
        }
    };
    checks = 0;
    {
        const CancelScope scope([&] { ++checks; });
        Pieces source(text);
        EXPECT_EQ(read_all(source).size, text.size());
    }
    EXPECT_GT(checks, static_cast<int>(text.size() / 4096));

    // A check that raises stops the reading with its own error.
    const CancelScope scope([] { throw ValueError("stopped"); });
    LineReader reader(std::string(text), "big");
    EXPECT_THROW(
        while (reader.next()) {}, ValueError);
}
