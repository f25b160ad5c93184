// Engine tasks several at once: the log, the results and the first error are
// those of one at a time; at most the asked number of children live; a
// failure waits for the tasks before it and stops the ones after it; a cancel
// stops every child and keeps what had finished. Then the run model with real
// MAFFT and FastTree: the same cache and tree files and the same log for
// --jobs 1 and 2.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <thread>

#include "common/background_errors.hpp"
#include "common/child_mode.hpp"
#include "pipeline/child_batch.hpp"
#include "pipeline/run_model.hpp"
#include "pipeline_fixtures.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::size_t files_named(const fs::path& folder, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// [index, milliseconds, folder]: notes in the folder how many others were alive
// when it started, writes two lines around a pause, and returns index * 10.
const ChildFunctionRegistration kJob("test.batch.job", [](const QJsonArray& a) -> QJsonValue {
    const int index = a.at(0).toInt();
    const fs::path folder = a.at(2).toString().toStdString();
    std::ofstream(folder / ("seen_" + std::to_string(index))) << files_named(folder, "alive_");
    const fs::path alive = folder / ("alive_" + std::to_string(index));
    std::ofstream(alive) << ::getpid();
    std::cout << "job " << index << " begins\n" << std::flush;
    pause_ms(a.at(1).toInt());
    std::cout << "job " << index << " ends\n" << std::flush;
    fs::remove(alive);
    return index * 10;
});
// [index, milliseconds]: fails after the pause.
const ChildFunctionRegistration kFail("test.batch.fail", [](const QJsonArray& a) -> QJsonValue {
    pause_ms(a.at(1).toInt());
    std::cerr << "job " << a.at(0).toInt() << " is failing\n" << std::flush;
    throw ValueError("bad input");
});
// [pid file]: notes its process id and never ends.
const ChildFunctionRegistration kHang("test.batch.hang", [](const QJsonArray& a) -> QJsonValue {
    std::ofstream(a.at(0).toString().toStdString()) << ::getpid();
    for (;;) pause_ms(1000);
});

pid_t pid_in(const fs::path& file) {
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// What a batch handed over, in the order it did.
struct Handed {
    std::vector<std::pair<int, int>> ends;  // job, result
    std::vector<std::pair<int, int>> kept;
};

ChildJob job(const QString& function, QJsonArray args, int index, const RunHooks& hooks, Handed& handed) {
    ChildJob j;
    j.function = function;
    j.args = std::move(args);
    j.engine = "Engine";
    j.doing = "testing job " + std::to_string(index);
    j.label = "Job " + std::to_string(index);
    j.begin = [&hooks, index] { hooks.line("-- job " + std::to_string(index)); };
    j.end = [&hooks, &handed, index](const QJsonValue& v) {
        handed.ends.emplace_back(index, v.toInt());
        hooks.line("-- done " + std::to_string(index));
    };
    j.keep = [&handed, index](const QJsonValue& v) { handed.kept.emplace_back(index, v.toInt()); };
    return j;
}

TEST(ChildBatch, TheLogAndResultsAreThoseOfOneAtATime) {
    // The first job is the slowest: later ones end before it.
    const int pauses[] = {500, 50, 250, 50, 100};
    std::string one_at_a_time;
    for (std::size_t parallel : {1, 2, 3}) {
        SCOPED_TRACE(parallel);
        test::PrivateTemp temp;
        test::Recorder recorder;
        const RunHooks hooks = recorder.hooks();
        Handed handed;
        std::vector<ChildJob> jobs;
        for (int i = 0; i < 5; ++i)
            jobs.push_back(job("test.batch.job", {i, pauses[i], QString::fromStdString(temp.work().string())}, i,
                               hooks, handed));
        run_child_batch(jobs, parallel, hooks);

        EXPECT_EQ(handed.ends, (std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}}));
        EXPECT_TRUE(handed.kept.empty());
        // Each job's block whole, in job order.
        std::string expected;
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i);
            expected += "-- job " + n + "\njob " + n + " begins\njob " + n + " ends\n-- done " + n + "\n";
        }
        EXPECT_EQ(recorder.log->text(), expected);
        if (parallel == 1) one_at_a_time = recorder.log->text();
        EXPECT_EQ(recorder.log->text(), one_at_a_time);

        // Never more children than asked for, and as many as asked for at times.
        std::size_t most = 0;
        for (int i = 0; i < 5; ++i) {
            std::size_t seen = 0;
            std::ifstream(temp.work() / ("seen_" + std::to_string(i))) >> seen;
            most = std::max(most, seen + 1);
        }
        EXPECT_EQ(most, parallel);

        // The counter counts finished jobs: with more than one child, jobs
        // ending during the first one's turn already count.
        ASSERT_EQ(recorder.bars.size(), recorder.progress.size());
        EXPECT_EQ(recorder.progress.front(), "Job 0");
        EXPECT_EQ(recorder.progress.back(), "Job 4");
        int finished_in_first_turn = 0;
        for (std::size_t k = 0; k < recorder.bars.size(); ++k) {
            EXPECT_EQ(recorder.bars[k].second, 5);
            if (k > 0) {
                EXPECT_GE(recorder.bars[k].first, recorder.bars[k - 1].first);
            }
            if (recorder.progress[k] == "Job 0") finished_in_first_turn = recorder.bars[k].first;
        }
        if (parallel == 1) {
            EXPECT_EQ(recorder.bars, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
        } else {
            EXPECT_GE(finished_in_first_turn, 1);
        }
    }
}

TEST(ChildBatch, AFailureWaitsForTheJobsBeforeItAndStopsTheOnesAfter) {
    test::PrivateTemp temp;
    const QString folder = QString::fromStdString(temp.work().string());
    const fs::path hang_pid = temp.work() / "hang.pid";
    test::Recorder recorder;
    const RunHooks hooks = recorder.hooks();
    Handed handed;
    const std::vector<ChildJob> jobs = {
        job("test.batch.job", {0, 1500, folder}, 0, hooks, handed),
        job("test.batch.fail", {1, 500}, 1, hooks, handed),
        job("test.batch.hang", {QString::fromStdString(hang_pid.string())}, 2, hooks, handed),
        job("test.batch.job", {3, 0, folder}, 3, hooks, handed),
    };
    try {
        run_child_batch(jobs, 3, hooks);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.type_name(), "ValueError");
        EXPECT_STREQ(e.what(), "Testing job 1: bad input");  // the failing job named
    }
    // The job before the failed one ran to its end and was handed over; the
    // one after it was stopped, and the last one never started.
    EXPECT_EQ(handed.ends, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(handed.kept.empty());
    const pid_t pid = pid_in(hang_pid);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_FALSE(fs::exists(temp.work() / "seen_3"));
    EXPECT_EQ(recorder.log->text(),
              "-- job 0\njob 0 begins\njob 0 ends\n-- done 0\n-- job 1\njob 1 is failing\n");
}

TEST(ChildBatch, CancelStopsEveryChildAndKeepsWhatFinished) {
    test::PrivateTemp temp;
    const QString folder = QString::fromStdString(temp.work().string());
    auto pid_file = [&](int i) { return temp.work() / ("hang_" + std::to_string(i) + ".pid"); };
    auto hang = [&](int i) { return QJsonArray{QString::fromStdString(pid_file(i).string())}; };
    test::Recorder recorder;
    RunHooks hooks = recorder.hooks();
    // Cancelled once three children hang at once.
    hooks.check = [&] {
        if (fs::exists(pid_file(0)) && fs::exists(pid_file(2)) && fs::exists(pid_file(3))) throw CancelledError(-1);
    };
    Handed handed;
    const std::vector<ChildJob> jobs = {
        job("test.batch.hang", hang(0), 0, hooks, handed),
        job("test.batch.job", {1, 0, folder}, 1, hooks, handed),
        job("test.batch.hang", hang(2), 2, hooks, handed),
        job("test.batch.hang", hang(3), 3, hooks, handed),
        job("test.batch.job", {4, 0, folder}, 4, hooks, handed),
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(run_child_batch(jobs, 3, hooks), CancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    for (int i : {0, 2, 3}) {
        const pid_t pid = pid_in(pid_file(i));
        ASSERT_GT(pid, 0) << i;
        EXPECT_EQ(::kill(pid, 0), -1) << i;  // gone, and reaped
    }
    // Nothing was handed over in turn; the job that finished out of turn is kept.
    EXPECT_TRUE(handed.ends.empty());
    EXPECT_EQ(handed.kept, (std::vector<std::pair<int, int>>{{1, 10}}));
    EXPECT_FALSE(fs::exists(temp.work() / "seen_4"));
    // Only the first job's turn came; the finished one's output stayed held.
    EXPECT_EQ(recorder.log->text(), "-- job 0\n");
}

// Temporary names and engine timings differ from run to run (FastTree also
// tells how far it got whenever a tenth of a second has passed); nothing else
// may.
std::string steady(const std::string& log) {
    std::string text = std::regex_replace(log, std::regex(R"((seqloom_[a-z_]+_)[A-Za-z0-9]{6})"), "$1XXXXXX");
    text = std::regex_replace(text, std::regex(R"((\.seqloom-[a-z]+-[^/]+-)[A-Za-z0-9]{6})"), "$1XXXXXX");
    text = std::regex_replace(text, std::regex(R"(\n *[0-9]+\.[0-9]+ seconds: [^\n]*)"), "");
    return std::regex_replace(text, std::regex(R"(([Tt]ime:? |in |after )[0-9]+\.[0-9]+)"), "$1T");
}

std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = test::read_file(e.path());
    return files;
}

TEST(ParallelJobs, TheRunModelAlignsAndComputesTreesAsOneAtATime) {
    test::PrivateTemp temp;
    std::vector<fs::path> inputs;
    for (int m = 0; m < 5; ++m) {
        inputs.push_back(temp.work() / ("m" + std::to_string(m) + ".fas"));
        test::write_file(inputs.back(),
                         test::fasta_text(test::marker_sequences(8 + m, 60 + 10 * m, 40 + static_cast<unsigned>(m), true)));
    }
    struct Result {
        std::map<std::string, std::string> cache, out;
        std::string align_log, export_log;
        int resets = 0;
    };
    std::map<std::size_t, Result> results;
    for (std::size_t jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        RunModel model;
        model.align.jobs = jobs;
        model.files.queue(inputs);
        model.load();
        model.markers.enter(model.files);
        model.markers.leave();
        model.align.choose(std::string("ginsi"));
        model.align.enter(model.markers);
        model.align.mark_all();
        model.align.leave();
        test::Recorder aligning, exporting;
        ASSERT_EQ(model.align_marked(aligning.hooks()), 5u);
        model.exporter.choose(FileScheme::MultiFasta, FileCompression::Uncompressed);
        model.exporter.phylo_do_concat = model.exporter.phylo_do_all = true;
        ASSERT_TRUE(model.phylo_available());
        const fs::path target = temp.work() / "out";
        ExportRun run;
        model.export_to(target, run, nullptr, exporting.hooks());
        EXPECT_EQ(run.trees, 6u);

        Result& r = results[jobs];
        r.cache = contents(model.cache()->path());
        r.out = contents(target);
        r.align_log = steady(aligning.log->text());
        r.export_log = steady(exporting.log->text());
        r.resets = aligning.log_resets + exporting.log_resets;
        fs::rename(target, temp.work() / ("out" + std::to_string(jobs)));
    }
    const Result &one = results[1], &two = results[2];
    EXPECT_EQ(one.cache.size(), 5u);
    EXPECT_EQ(one.cache, two.cache);
    EXPECT_EQ(one.out.size(), 11u);  // five markers, their trees and the concatenated one
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(one.align_log, two.align_log);
    EXPECT_EQ(one.export_log, two.export_log);
    EXPECT_EQ(one.resets, two.resets);
    EXPECT_NE(one.export_log.find("Calculating phylogeny for m4..."), std::string::npos);
}

}  // namespace
}  // namespace seqloom
