// The Align steps' pages over the run model, with real MAFFT: marks and
// counters, Next without marks, what a second run aligns, what empties the
// cache, skipping alignment in both directions, and a run cancelled or failed
// midway.

#include <gtest/gtest.h>

#include <fstream>

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "../common/widgets/modal.hpp"
#include "core/temp_dir.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"
#include "gui/steps/wait.hpp"
#include "pipeline/run_model.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

QString data(const char* name) { return test::pipeline_data(name); }

// Keeps the texts of the next message box that shows and answers it.
struct BoxWatch {
    QString title, text, informative;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool seen = false;
    explicit BoxWatch(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        testing_modal::onNextModal<QMessageBox>([this, answer](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            informative = box->informativeText();
            if (box->defaultButton()) defaultButton = box->standardButton(box->defaultButton());
            seen = true;
            box->button(answer)->click();
        });
    }
};

class AlignSteps : public test::AlignPagesTest {
protected:
    StepWaitBar* wait() { return sets->waitPage(); }
    AlignItem* row(const std::string& name) {
        return WizardTest::row<AlignItem>(sets->tree, name, [](AlignItem* item) { return item->charset()->name; });
    }
    void select(std::initializer_list<const char*> names) {
        sets->tree->clearSelection();
        for (const char* name : names) row(name)->setSelected(true);
    }
    void doubleClick(const std::string& name) { double_click(sets->tree, row(name)); }
    // Next on the markers page, until the run has ended; the page's label then.
    QString run() {
        go(NavigateAction::Next);
        EXPECT_TRUE(in("wait") || in("done"));
        [&] { WAIT_TRUE_FOR(in("done") || in("fail"), 60000); }();
        return wait()->progress->label->text();
    }
    std::set<std::string> cached() { return model().cache() ? model().cache()->cached() : std::set<std::string>{}; }
    // From the markers page back to the options page and on to the markers
    // page again, choosing a strategy on the way.
    void reenter(const char* strategy = nullptr) {
        if (in("done") || in("fail")) go(NavigateAction::Back);
        go(NavigateAction::Back);
        ASSERT_TRUE(in("align_options"));
        if (strategy) options->buttons.at(strategy)->click();
        go(NavigateAction::Next);
    }
};

TEST_F(AlignSteps, MarksAndCountersAndNextWithoutMarks) {
    open({data("coi.fas"), data("markers.tsv")});
    go(NavigateAction::Next, 2);  // Files -> Markers -> Align options
    ASSERT_TRUE(in("align_options"));
    EXPECT_TRUE(options->buttons.at("auto")->isChecked());
    EXPECT_TRUE(options->buttons.at("auto")->font().bold());
    EXPECT_EQ(options->buttons.at("auto")->font().letterSpacing(), 1.0);
    go(NavigateAction::Next);
    ASSERT_TRUE(in("edit"));
    EXPECT_EQ(sets->labels["markers"]->value().toInt(), 3);
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 0);

    // Double-clicking toggles a row's mark, with its look.
    doubleClick("ITS");
    EXPECT_EQ(row("ITS")->text(1), "Align");
    EXPECT_TRUE(row("ITS")->font(0).bold());
    EXPECT_TRUE(row("ITS")->charset()->aligned);
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 1);
    doubleClick("ITS");
    EXPECT_EQ(row("ITS")->text(1), "-");
    EXPECT_FALSE(row("ITS")->font(0).bold());
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 0);

    // "Align " marks the highlighted rows, a second time changes nothing;
    // "Clear" unmarks only the highlighted rows.
    select({"coi", "18S"});
    sets->alignButton->click();
    sets->alignButton->click();
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 2);
    select({"18S", "ITS"});
    sets->clearButton->click();
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 1);
    EXPECT_EQ(model().align.marked(), std::set<std::string>{"coi"});
    // "Align All" highlights and marks every row.
    sets->alignAllButton->click();
    EXPECT_EQ(sets->tree->selectedItems().size(), 3);
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 3);
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), static_cast<int>(model().align.selected()));

    // Marks survive the list rebuilt after a rename on the Markers page.
    go(NavigateAction::Back, 2);  // -> options -> Markers
    ASSERT_TRUE(in("filter"));
    auto* markers = qobject_cast<StepMarkers*>(window->machine->state("filter"));
    for (int i = 0; i < markers->tree->topLevelItemCount(); ++i) {
        auto* item = static_cast<MarkerItem*>(markers->tree->topLevelItem(i));
        if (item->charset()->name == "18S") item->setData(0, Qt::EditRole, QStringLiteral("18S_rRNA"));
    }
    AlignItem* before = row("18S");
    go(NavigateAction::Next, 2);
    ASSERT_TRUE(in("edit"));
    EXPECT_NE(row("18S"), before);  // a new row
    EXPECT_EQ(row("18S")->text(0), "18S_rRNA");
    EXPECT_EQ(row("18S")->text(1), "Align");
    EXPECT_TRUE(row("18S")->font(0).bold());
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 3);

    // With nothing marked Next goes straight on, and no wait page opens.
    sets->alignAllButton->click();
    sets->clearButton->click();
    QSignalSpy waited(sets->states.at("wait"), &QState::entered);
    go(NavigateAction::Next);
    EXPECT_TRUE(in("codons"));
    EXPECT_EQ(waited.count(), 0);
    EXPECT_FALSE(model().cache());
    // Back from the step after lands on the markers page.
    go(NavigateAction::Back);
    EXPECT_TRUE(in("edit"));
}

TEST_F(AlignSteps, ASecondRunAlignsOnlyNewMarksAndNewStrategyOrFilesEmptyTheCache) {
    open({data("coi.fas"), data("markers.tsv")});
    go(NavigateAction::Next, 3);
    ASSERT_TRUE(in("edit"));
    select({"coi", "ITS"});
    sets->alignButton->click();
    EXPECT_EQ(run(), "Successfully aligned 2 markers.");
    EXPECT_EQ(cached(), (std::set<std::string>{"ITS", "coi"}));
    const QString log = wait()->logger->toPlainText();
    EXPECT_TRUE(log.contains("Aligned coi")) << log.toStdString();
    EXPECT_TRUE(log.contains("Completed sequence alignment."));
    EXPECT_TRUE(window->footer->next->isEnabled());

    // Back on the same files and strategy: only the newly marked marker runs.
    reenter();
    ASSERT_TRUE(in("edit"));
    select({"18S"});
    sets->alignButton->click();
    EXPECT_EQ(run(), "Successfully aligned 1 marker.");
    EXPECT_TRUE(wait()->logger->toPlainText().contains("Aligned 18S"));
    EXPECT_FALSE(wait()->logger->toPlainText().contains("Aligned coi"));
    // Everything marked is cached: the run ends at once.
    reenter();
    EXPECT_EQ(run(), "Successfully aligned sequences.");
    EXPECT_EQ(cached().size(), 3u);
    // Done, Next: on to the following step.
    go(NavigateAction::Next);
    EXPECT_TRUE(in("codons"));
    go(NavigateAction::Back);

    // Another strategy, chosen by clicking its description, aligns every mark again.
    go(NavigateAction::Back);
    ASSERT_TRUE(in("align_options"));
    for (QLabel* note : options->widget->findChildren<QLabel*>())
        if (note->text().startsWith("(thorough"))
            QTest::mouseClick(note, Qt::LeftButton, Qt::NoModifier, note->rect().center());
    EXPECT_TRUE(options->buttons.at("ginsi")->isChecked());
    go(NavigateAction::Next);
    EXPECT_TRUE(run().startsWith("Successfully aligned 3 markers."));
    EXPECT_EQ(model().align.strategy, std::optional<std::string>("ginsi"));

    // So does a file added on the Files page.
    reenter();
    go(NavigateAction::Back, 3);
    ASSERT_TRUE(in("input"));
    QSignalSpy loaded(qobject_cast<StepFiles*>(window->machine->state("input")), &StepFiles::signalDone);
    qobject_cast<StepFiles*>(window->machine->state("input"))->handleAdd({data("genes.nex")});
    ASSERT_TRUE(loaded.wait(20000));
    WAIT_TRUE(!window->machine->waiting);
    go(NavigateAction::Next, 3);
    ASSERT_TRUE(in("edit"));
    EXPECT_TRUE(cached().empty());
    EXPECT_EQ(sets->labels["markers"]->value().toInt(), 6);
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 3);
    EXPECT_EQ(run(), "Successfully aligned 3 markers.");
}

TEST_F(AlignSteps, SkippingAlignmentPassesTheMarkersPageBothWaysAndDropsTheCache) {
    open({data("coi.fas")});
    go(NavigateAction::Next, 3);
    ASSERT_TRUE(in("edit"));
    sets->alignAllButton->click();
    EXPECT_EQ(run(), "Successfully aligned 1 marker.");
    reenter();
    go(NavigateAction::Back);
    ASSERT_TRUE(in("align_options"));

    options->buttons.at("")->click();
    go(NavigateAction::Next);
    EXPECT_TRUE(in("codons"));
    EXPECT_EQ(window->machine->body->currentWidget(),
              static_cast<StepState*>(window->machine->state("codons"))->widget);
    EXPECT_TRUE(cached().empty());
    EXPECT_TRUE(model().align.marked().empty());  // the export takes the markers as read
    go(NavigateAction::Back);
    EXPECT_TRUE(in("align_options"));
    EXPECT_EQ(window->machine->body->currentWidget(), options->widget);
    EXPECT_TRUE(options->buttons.at("")->isChecked());
    EXPECT_FALSE(sets->widget->isVisible());

    // Back to a strategy: the page is there again, with the marks, and the
    // marker is aligned anew.
    options->buttons.at("auto")->click();
    go(NavigateAction::Next);
    ASSERT_TRUE(in("edit"));
    EXPECT_EQ(sets->labels["selected"]->value().toInt(), 1);
    EXPECT_EQ(run(), "Successfully aligned 1 marker.");
}

// A copy of MAFFT's programs whose aligning ones misbehave for the marker
// holding the sample SLOW: `fault` is the shell command they run then, after
// noting their process id in engine.pid.
fs::path misbehaving_mafft(const fs::path& folder, const std::string& fault) {
    fs::create_directories(folder);
    for (const char* program : {"countlen", "dvtditr"}) fs::create_symlink(mafft_program(program), folder / program);
    for (const char* program : {"tbfast", "disttbfast"}) {
        std::ofstream(folder / program) << "#!/bin/sh\nif grep -q SLOW infile; then echo $$ > '"
                                        << (folder / "engine.pid").string() << "'; " << fault << "; fi\nexec '"
                                        << mafft_program(program).string() << "' \"$@\"\n";
        fs::permissions(folder / program, fs::perms::owner_all);
    }
    return folder;
}

// Whether the process whose id is in `pid_file` still runs (a zombie does not).
bool running(const fs::path& pid_file) {
    std::ifstream in(pid_file);
    int pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(") ");
    return close != std::string::npos && line[close + 2] != 'Z';
}

// Two markers, a_ok and b_slow; only b_slow holds the sample SLOW.
QStringList slow_inputs(const fs::path& folder) {
    const std::string fasta = test::read_file(data("coi.fas").toStdString());
    std::ofstream(folder / "a_ok.fas") << fasta;
    std::ofstream(folder / "b_slow.fas") << fasta << ">SLOW\nACGTACGTTTGACCA\n";
    return {QString::fromStdString((folder / "a_ok.fas").string()),
            QString::fromStdString((folder / "b_slow.fas").string())};
}

TEST_F(AlignSteps, ACancelledOrFailedRunKeepsTheMarkersAlignedBefore) {
    TempDir temp("seqloom_align_test_");
    const QStringList files = slow_inputs(temp.path());

    struct Case {
        const char* what;
        std::string fault;
        bool cancel;
    };
    const Case cases[] = {
        {"cancelled", "exec sleep 60", true},
        {"failed", "echo 'out of luck' >&2; exit 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path engine = misbehaving_mafft(temp.path() / c.what, c.fault);
        // The sound engine again after the case, however it ends.
        const test::ScopedEnv broken("SEQLOOM_MAFFT_LIBEXEC", engine.string());
        open(files);
        go(NavigateAction::Next, 3);
        ASSERT_TRUE(in("edit"));
        sets->alignAllButton->click();
        if (c.cancel) {
            go(NavigateAction::Next);
            WAIT_TRUE_FOR(wait()->progress->label->text().startsWith("Aligning sequence 2/2"), 30000);
            WAIT_TRUE_FOR(running(engine / "engine.pid"), 10000);
            // No keeps the work going; the question's default is No.
            BoxWatch no(QMessageBox::No);
            go(NavigateAction::Cancel);
            WAIT_TRUE(no.seen);
            EXPECT_EQ(no.text, "Cancel alignment?");
            EXPECT_EQ(no.title, window->windowTitle());
            EXPECT_EQ(no.defaultButton, QMessageBox::No);
            EXPECT_TRUE(in("wait"));
            EXPECT_TRUE(window->machine->waiting);
            // Yes stops the running child at once (it would sleep a minute).
            BoxWatch yes(QMessageBox::Yes);
            go(NavigateAction::Cancel);
            WAIT_TRUE(yes.seen);
            WAIT_TRUE(in("edit"));
            WAIT_TRUE_FOR(!window->machine->waiting, 3000);
            WAIT_TRUE_FOR(!running(engine / "engine.pid"), 3000);
        } else {
            BoxWatch box;
            EXPECT_TRUE(run().startsWith("Sequence alignment failed: EngineError"));
            EXPECT_TRUE(in("fail"));
            WAIT_TRUE(box.seen);
            EXPECT_EQ(box.text, "EngineError");
            EXPECT_TRUE(box.informative.contains("tbfast")) << box.informative.toStdString();
            EXPECT_TRUE(wait()->logger->toPlainText().contains("out of luck"));
            EXPECT_FALSE(wait()->progress->bar->isEnabled());
            go(NavigateAction::Back);
            EXPECT_TRUE(in("edit"));
        }
        EXPECT_EQ(cached(), std::set<std::string>{"a_ok"});
        EXPECT_TRUE(fs::exists(model().cache()->path() / "a_ok.fas"));

        // The next run, with a sound engine, aligns only the one left.
        qunsetenv("SEQLOOM_MAFFT_LIBEXEC");
        EXPECT_EQ(run(), "Successfully aligned 1 marker.");
        EXPECT_TRUE(wait()->progress->bar->isEnabled());
        EXPECT_EQ(cached(), (std::set<std::string>{"a_ok", "b_slow"}));
        window.reset();
    }
}

TEST_F(AlignSteps, AQuestionLeftOpenGoesWithTheRunThatEnded) {
    TempDir temp("seqloom_align_test_");
    const QStringList files = slow_inputs(temp.path());
    const fs::path engine = misbehaving_mafft(temp.path() / "engine", "sleep 2");
    const test::ScopedEnv slow("SEQLOOM_MAFFT_LIBEXEC", engine.string());
    open(files);
    go(NavigateAction::Next, 3);
    ASSERT_TRUE(in("edit"));
    sets->alignAllButton->click();
    go(NavigateAction::Next);
    WAIT_TRUE_FOR(wait()->progress->label->text().startsWith("Aligning sequence 2/2"), 30000);
    go(NavigateAction::Cancel);
    ASSERT_TRUE(sets->question);
    WAIT_TRUE(sets->question->isVisible());
    // Nobody answers: the run ends on its own, and the question goes.
    WAIT_TRUE_FOR(in("done"), 30000);
    WAIT_TRUE(!sets->question);
    EXPECT_EQ(wait()->progress->label->text(), "Successfully aligned 2 markers.");
    EXPECT_EQ(cached(), (std::set<std::string>{"a_ok", "b_slow"}));
}

}  // namespace
}  // namespace seqloom
