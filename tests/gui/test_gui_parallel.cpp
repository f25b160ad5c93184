// "Parallel jobs" on the Align options page: its default, range and binding
// to the run model, and a cancel on the markers page with several MAFFT
// children at work, which stops all of them and keeps the marker that had
// finished out of turn.

#include <gtest/gtest.h>

#include <fstream>

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "support/scoped_env.hpp"
#include "wizard_fixture.hpp"
#include "../common/widgets/modal.hpp"
#include "core/temp_dir.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/wait.hpp"
#include "pipeline/run_model.hpp"
#include "support/files.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

// MAFFT whose aligning programs, for a marker holding the sample SLOW, add
// their process id to engine.pids and sleep a minute.
fs::path sleepy_mafft(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* program : {"countlen", "dvtditr"}) fs::create_symlink(mafft_program(program), folder / program);
    for (const char* program : {"tbfast", "disttbfast"}) {
        std::ofstream(folder / program) << "#!/bin/sh\nif grep -q SLOW infile; then echo $$ >> '"
                                        << (folder / "engine.pids").string() << "'; exec sleep 60; fi\nexec '"
                                        << mafft_program(program).string() << "' \"$@\"\n";
        fs::permissions(folder / program, fs::perms::owner_all);
    }
    return folder;
}

std::vector<int> pids(const fs::path& file) {
    std::vector<int> found;
    std::ifstream in(file);
    for (int pid; in >> pid;) found.push_back(pid);
    return found;
}

// Whether a process runs (a zombie does not).
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(") ");
    return close != std::string::npos && line[close + 2] != 'Z';
}

class ParallelJobs : public test::AlignPagesTest {};

TEST_F(ParallelJobs, TheSettingDefaultsToTheCoresAndIsTheRunModels) {
    const QString coi = QString::fromStdString((fs::path(SEQLOOM_TEST_DATA) / "pipeline" / "coi.fas").string());
    open({coi});
    go(NavigateAction::Next, 2);
    ASSERT_TRUE(in("align_options"));
    QSpinBox* jobs = options->jobs;
    ASSERT_TRUE(jobs);
    EXPECT_TRUE(jobs->isVisible());
    EXPECT_EQ(jobs->value(), static_cast<int>(workflow::default_jobs()));
    EXPECT_EQ(model().align.jobs, workflow::default_jobs());
    EXPECT_EQ(jobs->minimum(), 1);
    EXPECT_EQ(jobs->maximum(), static_cast<int>(workflow::max_jobs()));
    EXPECT_GE(workflow::max_jobs(), 4u);
    EXPECT_FALSE(jobs->toolTip().isEmpty());

    // Typing a number sets the model's; a number out of range is not taken.
    jobs->clear();
    QTest::keyClicks(jobs, "3");
    EXPECT_EQ(model().align.jobs, 3u);
    jobs->setValue(static_cast<int>(workflow::max_jobs()) + 5);
    EXPECT_EQ(model().align.jobs, workflow::max_jobs());
    // The page shows what the run holds when it is entered again.
    model().align.jobs = 2;
    go(NavigateAction::Back);
    go(NavigateAction::Next);
    ASSERT_TRUE(in("align_options"));
    EXPECT_EQ(jobs->value(), 2);
    // New puts the default back.
    options->clear();
    EXPECT_EQ(model().align.jobs, workflow::default_jobs());
    EXPECT_EQ(jobs->value(), static_cast<int>(workflow::default_jobs()));
}

TEST_F(ParallelJobs, CancelStopsEveryRunningChildAndKeepsWhatFinished) {
    TempDir temp("seqloom_parallel_test_");
    const std::string fasta = test::read_file(fs::path(SEQLOOM_TEST_DATA) / "pipeline" / "coi.fas");
    std::ofstream(temp.path() / "a_slow.fas") << fasta << ">SLOW\nACGTACGTTTGACCA\n";
    std::ofstream(temp.path() / "b_ok.fas") << fasta;
    std::ofstream(temp.path() / "c_slow.fas") << fasta << ">SLOW\nACGTTTGACCAACGT\n";
    const fs::path engine = sleepy_mafft(temp.path() / "engine");
    // The run's temporary folders go here, to be counted after the cancel.
    const fs::path tmp = temp.path() / "tmp";
    fs::create_directories(tmp);
    const test::ScopedEnv tmpdir("TMPDIR", tmp.string());
    qputenv("SEQLOOM_MAFFT_LIBEXEC", QByteArray::fromStdString(engine.string()));
    const std::shared_ptr<void> restore(nullptr, [](void*) { qunsetenv("SEQLOOM_MAFFT_LIBEXEC"); });
    QStringList files;
    for (const char* name : {"a_slow.fas", "b_ok.fas", "c_slow.fas"})
        files << QString::fromStdString((temp.path() / name).string());
    open(files);

    go(NavigateAction::Next, 2);
    ASSERT_TRUE(in("align_options"));
    options->jobs->setValue(3);
    go(NavigateAction::Next);
    ASSERT_TRUE(in("edit"));
    sets->alignAllButton->click();
    go(NavigateAction::Next);
    ASSERT_TRUE(in("wait"));

    // Both slow markers are being aligned at once, and the quick one has
    // finished out of turn: the counter counts it while the first one's turn
    // lasts.
    auto* page = sets->waitPage();
    WAIT_TRUE_FOR(pids(engine / "engine.pids").size() == 2, 30000);
    WAIT_EQ_FOR(page->progress->bar->value(), 1, 30000);
    EXPECT_TRUE(page->progress->label->text().startsWith("Aligning sequence 1/3: a_slow"));
    // The log shows the first marker's block; the finished one waits for its turn.
    const QString log = page->logger->toPlainText();
    EXPECT_TRUE(log.contains("Aligning sequence 1/3: a_slow")) << log.toStdString();
    EXPECT_FALSE(log.contains("Aligning sequence 2/3")) << log.toStdString();
    EXPECT_FALSE(log.contains("Strategy: G-INS-i")) << log.toStdString();  // MAFFT's closing lines for b_ok
    const std::vector<int> engines = pids(engine / "engine.pids");
    for (int pid : engines) EXPECT_TRUE(running(pid)) << pid;

    testing_modal::onNextModal<QMessageBox>(
        [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    go(NavigateAction::Cancel);
    WAIT_TRUE(in("edit"));
    WAIT_TRUE_FOR(!window->machine->waiting, 3000);
    for (int pid : engines) {
        WAIT_TRUE_FOR(!running(pid), 3000);
    }
    EXPECT_FALSE(sets->worker->isRunning());
    ASSERT_TRUE(model().cache());
    EXPECT_EQ(model().cache()->cached(), std::set<std::string>{"b_ok"});
    EXPECT_TRUE(fs::exists(model().cache()->path() / "b_ok.fas"));
    // Of the run's temporary folders only the cache of aligned markers stays.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(tmp)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{model().cache()->path()});
}

}  // namespace
}  // namespace seqloom
