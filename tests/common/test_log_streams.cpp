/*
 * Checks how text travels from code that prints to the place that shows or stores it. A redirect
 * swaps the stream in an output slot for the length of a scope, PipeIO carries messages through a
 * channel, and TextEditLoggerIO passes text to a log widget. The last test puts a logger stream
 * into the slot of the process and prints from a worker. Text written to a widget from another
 * thread is queued, so those tests first join the thread and then let the event loop run until the
 * text has arrived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <QTest>
#include <QTemporaryDir>

#include "common/pipe_io.hpp"
#include "common/redirect.hpp"
#include "common/widgets/text_edit_logger.hpp"
#include "support/files.hpp"

namespace seqloom {
namespace {

// Counts the flushes, so a test can tell how often a stream was flushed while it was being
// replaced or restored.
class Counting : public StringStream {
public:
    void flush() override { ++flushes; }
    int flushes = 0;
};

TEST(Redirect, StandardOutputGoesToTheStreamForTheScopeAndScopesNest) {
    auto& output = process_output();
    // Kept as a pointer: the check at the end asks for the very same stream back, not for an equal
    // one.
    const auto console = output.get("stdout");
    auto outer = std::make_shared<StringStream>();
    auto inner = std::make_shared<StringStream>();
    {
        redirect a(output, "stdout", outer);
        EXPECT_EQ(&a.stream(), outer.get());
        print_out("one ");
        {
            redirect b(output, "stdout", inner);
            print_out("two");
        }
        EXPECT_EQ(output.get("stdout"), outer);  // the outer destination, not the console
        print_out("three");
    }
    EXPECT_EQ(output.get("stdout"), console);
    // The slot holds one stream at a time, so "two" went to the inner stream and left no copy in
    // the outer one.
    EXPECT_EQ(outer->text(), "one three");
    EXPECT_EQ(inner->text(), "two");
}

TEST(Redirect, WithoutDestinationTheSlotStaysAndTheScopeGetsItsStream) {
    OutputSlots engine(std::make_shared<StringStream>(), std::make_shared<StringStream>());
    const auto before = engine.get("stderr");
    redirect r(engine, "stderr");
    // The scope hands out the stream already in the slot, so a caller can write to r.stream()
    // whether or not a destination was given.
    EXPECT_EQ(&r.stream(), before.get());
    EXPECT_EQ(engine.get("stderr"), before);
}

TEST(Redirect, AnExceptionRestoresTheSlotAfterFlushingAndClosesItsFile) {
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("progress.txt").toStdString();
    auto saved = std::make_shared<Counting>();
    // The same stream sits in both slots, so its flush count adds up what happens to the two of
    // them.
    OutputSlots engine(saved, saved);
    auto destination = std::make_shared<Counting>();
    // Declared outside the try block so that the stream outlives its redirect and can still be
    // asked whether it was closed.
    TextStreamPtr file;
    try {
        redirect to_stream(engine, "stdout", destination);
        redirect to_file(engine, "stderr", path, "w");
        file = to_file.stream_ptr();
        engine.get("stderr")->write("partial");
        // Unwinding destroys to_file first and then to_stream, and both slots must be restored by
        // the time the handler runs.
        throw ValueError("engine broke");
    } catch (const ValueError&) {
    }
    EXPECT_EQ(engine.get("stdout"), saved);
    EXPECT_EQ(engine.get("stderr"), saved);
    EXPECT_EQ(destination->flushes, 1);
    // Two slots with one flush each make 2.
    EXPECT_EQ(saved->flushes, 2);  // each slot's previous stream is flushed before it is replaced
    EXPECT_TRUE(static_cast<FileStream&>(*file).closed());
    EXPECT_EQ(test::read_file(path), "partial");
}

TEST(Redirect, FileModesTruncateOrAppendAndOthersAreRefused) {
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("log.txt").toStdString();
    OutputSlots engine(nullptr, nullptr);
    // The first round creates the file with "w;", the second adds "a;" to it. Had the append mode
    // truncated, "a;" alone would be left.
    for (const char* mode : {"w", "a"}) {
        redirect r(engine, "stdout", path, mode);
        r.stream().write(std::string(mode) + ";");
    }
    EXPECT_EQ(test::read_file(path), "w;a;");
    {
        // The file still holds "w;a;" here, so finding just "new" proves that "w" truncates.
        redirect r(engine, "stdout", path, "w");
        r.stream().write("new");
    }
    EXPECT_EQ(test::read_file(path), "new");
    try {
        redirect r(engine, "stdout", path, "x");
        FAIL() << "mode x accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid mode: 'x'");
    }
    EXPECT_THROW(redirect(engine, "stdin"), ValueError);
    // The folder in the path does not exist and is not created, so opening the file fails.
    EXPECT_THROW(redirect(engine, "stdout", dir.filePath("missing/dir/log.txt").toStdString(), "w"), IOError);
}

TEST(PipeIO, ReadKeepsWhatItDidNotReturnAndReportsTheEnd) {
    Channel channel = make_channel();
    PipeIO writer(channel.writer, "w");
    PipeIO reader(channel.reader, "r");
    writer.write("abc");
    writer.write("defgh");
    writer.close();
    // Five characters take the whole first message, "abc", and "de" of the second. The rest,
    // "fgh", stays with the reader for the next call.
    EXPECT_EQ(reader.read(5), "abcde");
    EXPECT_EQ(reader.read(), "fgh");  // from the cache: the closed channel is not touched
    EXPECT_THROW(reader.read(), EOFError);
}

TEST(PipeIO, ANegativeSizeReturnsOneMessageWholeEvenALargeOne) {
    Channel channel = make_channel();
    PipeIO reader(channel.reader, "r");
    const std::string big(1 << 20, 'q');  // larger than the pipe: the writer must wait for the reader
    // The sender needs its own thread: the write of 1 MiB does not finish until somebody reads, so
    // on one thread the test would hang.
    std::thread sender([&] {
        PipeIO writer(channel.writer, "w");
        writer.write(big);
        writer.writelines({"one", "two"});
    });
    EXPECT_EQ(reader.read(), big);
    // writelines sends a message per line and adds the newline, so the lines come back one by one.
    EXPECT_EQ(reader.read(), "one\n");
    EXPECT_EQ(reader.read(), "two\n");
    // Joined after the reads; joining earlier would wait for a sender that is itself waiting for
    // the reader.
    sender.join();
}

TEST(PipeIO, ModesDecideWhatIsAllowed) {
    Channel channel = make_channel();
    PipeIO reader(channel.reader, "r");
    PipeIO writer(channel.writer, "w");
    EXPECT_TRUE(reader.readable());
    EXPECT_FALSE(reader.writable());
    EXPECT_TRUE(writer.writable());
    EXPECT_EQ(writer.fileno(), channel.writer->fileno());
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Each end is used in the direction it was not opened for.
    const std::vector<Case> cases = {
        {[&] { reader.write("x"); }, "not writable"},
        {[&] { writer.read(); }, "not readable"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const UnsupportedOperation& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    try {
        PipeIO(channel.reader, "x");
        ADD_FAILURE() << "mode x accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid mode: 'x'");
    }
}

TEST(TextEditLogger, PiecesContinueTheLineAndWritelineEndsIt) {
    TextEditLogger log;
    EXPECT_TRUE(log.isReadOnly());
    TextEditLoggerIO io(&log);
    // write adds no newline, so two pieces make one line, whereas writeline and writelines below
    // end theirs.
    io.write("abc");
    io.write("def");
    EXPECT_EQ(log.toPlainText(), "abcdef");
    log.reset();
    EXPECT_EQ(log.toPlainText(), "");
    io.writeline("abc");
    io.writelines({"def", "ghi"});
    EXPECT_EQ(log.toPlainText(), "abc\ndef\nghi\n");
}

TEST(TextEditLogger, AppendsFromOtherThreadsArriveInOrderOnTheInterfaceThread) {
    TextEditLogger log;
    auto io = std::make_shared<TextEditLoggerIO>(&log);
    const std::string e_acute = "\xc3\xa9";
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i) io->write(std::to_string(i) + ",");
        // The letter takes two bytes in UTF-8. The first alone is no character, so the stream has
        // to hold it back until the second arrives.
        io->write(e_acute.substr(0, 1));  // a character split between two writes
        io->write(e_acute.substr(1) + "!");
        // The reset is made from the worker as well and must keep its place in the queue: it
        // clears what was written before it and leaves what comes after.
        log.reset();
        io->write("after reset");
    });
    writer.join();
    // The queued calls run here, on the interface thread, in the order they were made.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.toPlainText() == "after reset"; }, 5000))
        << log.toPlainText().toStdString();

    // The reset above wiped the numbers and the split letter, so a second log without a reset
    // checks that they arrive complete and in order.
    TextEditLogger second;
    TextEditLoggerIO direct(&second);
    std::thread again([&] {
        for (int i = 0; i < 100; ++i) direct.write(std::to_string(i) + ",");
        direct.write(e_acute.substr(0, 1));
        direct.write(e_acute.substr(1) + "!");
    });
    again.join();
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += std::to_string(i) + ",";
    expected += e_acute + "!";
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.toPlainText() == QString::fromStdString(expected); }, 5000))
        << second.toPlainText().toStdString();
}

TEST(TextEditLogger, ARedirectedSlotWrittenFromAWorkerReachesTheLog) {
    TextEditLogger log;
    std::thread worker([&] {
        // The redirect ends with the worker's function, so the slot is restored before the
        // interface thread shows the queued text.
        redirect into_log(process_output(), "stdout", std::make_shared<TextEditLoggerIO>(&log));
        print_out("Reading markers... ");
        print_out("done\n");
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.toPlainText() == "Reading markers... done\n"; }, 5000))
        << log.toPlainText().toStdString();
}

}  // namespace
}  // namespace seqloom
