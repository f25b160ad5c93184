// The Codons page over the run model: marking rows by their cells and buttons,
// the in-place editors of the option cells, the options dialog, the reset when
// the marker list changes, and Next, which hands `metas` to the export at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "../common/widgets/modal.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/codon_options_dialog.hpp"
#include "gui/steps/codons.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"
#include "pipeline/run_model.hpp"
#include "pipeline_fixtures.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

QString data(const char* name) {
    return QString::fromStdString((fs::path(SEQLOOM_TEST_DATA) / "workflow" / name).string());
}

// The wizard's road from Files to the step after Codons; the step after it is
// a plain page here, so that where Next lands can be told by name.
std::vector<Main::StepEntry> road() {
    return {{"input", "Files", 1, true, Main::add<StepFiles>},
            {"filter", "Markers", 1, true, Main::add<StepMarkers>},
            {"codons", "Codons", 1, true, Main::add<StepCodons>},
            {"export", "Export", 1, true, Main::add<StepState>}};
}

class Codons : public test::WizardTest {
protected:
    void SetUp() override {
        open(road());
        input = qobject_cast<StepFiles*>(window->machine->state("input"));
        filter = qobject_cast<StepMarkers*>(window->machine->state("filter"));
        codons = qobject_cast<StepCodons*>(window->machine->state("codons"));
        ASSERT_TRUE(input && filter && codons);
        QSignalSpy done(input, &StepFiles::signalDone);
        input->handleAdd({data("coi.fas"), data("cytb.phy"), data("rag1.ali")});
        ASSERT_TRUE(done.wait(20000));
        window->machine->navigate(NavigateAction::Next);  // Files -> Markers
        ASSERT_EQ(active(), "filter");
        window->machine->navigate(NavigateAction::Next);  // Markers -> Codons
        ASSERT_EQ(active(), "codons");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WAIT_TRUE(codons->tree->isVisible());
    }

    CodonItem* row(const std::string& name) {
        for (int i = 0; i < codons->tree->topLevelItemCount(); ++i) {
            auto* item = static_cast<CodonItem*>(codons->tree->topLevelItem(i));
            if (item->row().charset->name == name) return item;
        }
        return nullptr;
    }
    QStringList cells(const std::string& name) {
        QStringList texts;
        for (int c = 0; c < 5; ++c) texts << row(name)->text(c);
        return texts;
    }
    int selectedCount() const { return codons->labels.at("selected")->value().toInt(); }
    // A double-click on a cell, as the user makes it.
    void activate(const std::string& name, int column) {
        QTreeWidget* tree = codons->tree;
        const QRect cell = tree->visualRect(tree->indexFromItem(row(name), column));
        // The events a double-click brings: press, release, double-click, release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, QPointF(cell.center()), tree->viewport()->mapToGlobal(QPointF(cell.center())),
                              Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &event);
        }
    }
    void select(std::initializer_list<const char*> names) {
        codons->tree->clearSelection();
        for (const char* name : names) row(name)->setSelected(true);
    }
    // The in-place editor opened by activating an option cell, with its list up.
    QComboBox* openEditor(const std::string& name, int column) {
        activate(name, column);
        QComboBox* editor = nullptr;
        [&] { WAIT_TRUE((editor = codons->tree->findChild<QComboBox*>()) && editor->view()->isVisible()); }();
        return editor;
    }
    void waitEditorClosed() {
        WAIT_TRUE(!codons->tree->findChild<QComboBox*>() || !codons->tree->findChild<QComboBox*>()->isVisible());
    }

    StepFiles* input = nullptr;
    StepMarkers* filter = nullptr;
    StepCodons* codons = nullptr;
};

TEST_F(Codons, RowsAreMarkedAndUnmarkedByTheirCellsAndButtons) {
    EXPECT_EQ(window->header->labelTask()->text(), "Character Sets by Codon");
    EXPECT_EQ(window->header->labelDescription()->text(), "Select which genes to subset");
    EXPECT_TRUE(window->header->labelTask()->isVisible());
    ASSERT_EQ(codons->tree->topLevelItemCount(), 3);
    EXPECT_EQ(codons->labels["markers"]->value().toInt(), 3);
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "-", "", "", ""}));

    // On an unmarked row any cell marks it, with the defaults.
    activate("coi", CodonItem::Naming);
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "Subset", "Unknown", "+1", "Default"}));
    EXPECT_TRUE(row("coi")->font(0).bold());
    EXPECT_TRUE(row("coi")->row().charset->split);
    EXPECT_EQ(selectedCount(), 1);
    // On a marked row the Name and Action cells unmark it and empty its options.
    activate("coi", CodonItem::Action);
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "-", "", "", ""}));
    EXPECT_FALSE(row("coi")->font(0).bold());
    EXPECT_FALSE(row("coi")->row().charset->split);
    EXPECT_EQ(selectedCount(), 0);

    // The buttons act on the selected rows; marking a marked row again keeps its options.
    row("cytb")->row().code = 5;
    select({"coi", "cytb"});
    codons->handleSubset();
    EXPECT_EQ(selectedCount(), 2);
    row("cytb")->row().code = 2;
    codons->handleSubset();
    EXPECT_EQ(row("cytb")->row().code, 2);
    EXPECT_EQ(selectedCount(), 2);
    select({"cytb"});
    codons->handleClear();
    EXPECT_EQ(cells("cytb"), (QStringList{"cytb", "-", "", "", ""}));
    EXPECT_EQ(selectedCount(), 1);

    // The search box finds rows by name.
    codons->search->setText("^ra");
    EXPECT_TRUE(codons->search->search());
    EXPECT_EQ(codons->tree->currentItem(), row("rag1"));
}

TEST_F(Codons, OptionCellsOpenTheirListAtTheCurrentValue) {
    activate("coi", CodonItem::Name);
    ASSERT_EQ(row("coi")->text(CodonItem::Action), "Subset");

    // The genetic code: the list opens on "Unknown"; the entry below it is chosen.
    QComboBox* editor = openEditor("coi", CodonItem::Code);
    EXPECT_EQ(editor->currentText(), "Unknown");
    EXPECT_EQ(editor->view()->currentIndex().row(), 0);
    EXPECT_EQ(editor->count(), static_cast<int>(workflow::genetic_code_entries().size()));
    QTest::keyClick(editor->view(), Qt::Key_Down);
    QTest::keyClick(editor->view(), Qt::Key_Return);
    waitEditorClosed();
    EXPECT_EQ(row("coi")->row().code, 1);
    EXPECT_EQ(row("coi")->text(CodonItem::Code), "SGC0");

    // Escape closes the list without a change.
    editor = openEditor("coi", CodonItem::Code);
    EXPECT_EQ(editor->view()->currentIndex().row(), 1);
    QTest::keyClick(editor->view(), Qt::Key_Down);
    QTest::keyClick(editor->view(), Qt::Key_Escape);
    waitEditorClosed();
    EXPECT_EQ(row("coi")->row().code, 1);
    EXPECT_EQ(row("coi")->text(CodonItem::Code), "SGC0");

    // The reading frame, by its label and description.
    editor = openEditor("coi", CodonItem::Frame);
    EXPECT_EQ(editor->currentText(), "+1 (starts with 1st codon position)");
    QTest::keyClick(editor->view(), Qt::Key_Down);
    QTest::keyClick(editor->view(), Qt::Key_Return);
    waitEditorClosed();
    EXPECT_EQ(row("coi")->row().frame, ReadingFrame::P2);
    EXPECT_EQ(row("coi")->text(CodonItem::Frame), "+2");

    // Custom only relabels: the names stay the defaults.
    editor = openEditor("coi", CodonItem::Naming);
    EXPECT_EQ(editor->currentText(), "Default");
    QTest::keyClick(editor->view(), Qt::Key_Down);
    QTest::keyClick(editor->view(), Qt::Key_Return);
    waitEditorClosed();
    EXPECT_EQ(row("coi")->text(CodonItem::Naming), "Custom");
    EXPECT_EQ(row("coi")->row().names, gene_defaults().codon_names);
    // Default puts the default names back.
    row("coi")->row().names[0] = "first";
    editor = openEditor("coi", CodonItem::Naming);
    EXPECT_EQ(editor->currentText(), "Custom");
    QTest::keyClick(editor->view(), Qt::Key_Up);
    QTest::keyClick(editor->view(), Qt::Key_Return);
    waitEditorClosed();
    EXPECT_EQ(row("coi")->text(CodonItem::Naming), "Default");
    EXPECT_EQ(row("coi")->row().names, gene_defaults().codon_names);
}

TEST_F(Codons, TheOptionsDialogShowsWhatTheRowsShareAndSetsThemAll) {
    // Nothing selected: no dialog.
    codons->tree->clearSelection();
    codons->handleEdit();
    EXPECT_TRUE(codons->dialog.isNull());

    // One row: its own values, and the name read from its file.
    select({"coi"});
    codons->handleEdit();
    ASSERT_FALSE(codons->dialog.isNull());
    OptionsDialog* dialog = codons->dialog;
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Seqloom");
    EXPECT_EQ(dialog->split->text(), " Subset codon positions for all selected markers.");
    EXPECT_FALSE(dialog->split->isChecked());
    EXPECT_FALSE(dialog->code->isEnabled());  // the fields wait for the check box
    EXPECT_LE(dialog->code->width(), 240);
    EXPECT_EQ(dialog->marker->text(), "coi");
    EXPECT_TRUE(dialog->marker->isReadOnly());
    EXPECT_EQ(dialog->names[2]->text(), "**_3rd");
    EXPECT_TRUE(dialog->ok->isDefault());
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    dialog->split->setChecked(true);
    EXPECT_TRUE(dialog->code->isEnabled());
    dialog->code->setCurrentIndex(dialog->code->findData(5));
    dialog->frame->setCurrentIndex(dialog->frame->findData(-2));
    dialog->names[0]->setText("**_first");
    dialog->names[1]->clear();  // empty: the default of its position
    dialog->ok->click();
    WAIT_TRUE(codons->dialog.isNull());
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "Subset", "SGC4", "-2", "Custom"}));
    EXPECT_EQ(row("coi")->row().names, (CodonNames{"**_first", "**_2nd", "**_3rd"}));
    EXPECT_EQ(selectedCount(), 1);

    // Two rows with different codes: "Unknown" is shown, and accepting sets both.
    activate("cytb", CodonItem::Name);
    row("cytb")->row().code = 2;
    select({"coi", "cytb"});
    codons->handleEdit();
    dialog = codons->dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->marker->text(), "2 items selected");
    EXPECT_TRUE(dialog->split->isChecked());
    EXPECT_EQ(dialog->code->currentText(), "Unknown");
    EXPECT_EQ(dialog->names[0]->text(), "**_1st");  // names differ: the default
    dialog->ok->click();
    WAIT_TRUE(codons->dialog.isNull());
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "Subset", "Unknown", "+1", "Default"}));
    EXPECT_EQ(cells("cytb"), (QStringList{"cytb", "Subset", "Unknown", "+1", "Default"}));

    // Cancel changes nothing; unchecked and accepted unmarks every selected row.
    codons->handleEdit();
    codons->dialog->split->setChecked(false);
    codons->dialog->cancel->click();
    EXPECT_EQ(selectedCount(), 2);
    codons->handleEdit();  // at once: the closed dialog is not in the way
    ASSERT_FALSE(codons->dialog.isNull());
    EXPECT_TRUE(codons->dialog->isVisible());
    codons->dialog->split->setChecked(false);
    codons->dialog->ok->click();
    WAIT_TRUE(codons->dialog.isNull());
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(cells("cytb"), (QStringList{"cytb", "-", "", "", ""}));
}

TEST_F(Codons, NextHandsMetasKeyedByTheNameAsReadToTheExport) {
    // A renamed marker shows its new name; its settings are keyed by its old one.
    window->machine->navigate(NavigateAction::Back);
    ASSERT_EQ(active(), "filter");
    for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
        auto* item = static_cast<MarkerItem*>(filter->tree->topLevelItem(i));
        if (item->charset()->name == "cytb") item->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
    }
    window->machine->navigate(NavigateAction::Next);
    ASSERT_EQ(active(), "codons");
    EXPECT_EQ(row("cytb")->text(CodonItem::Name), "CYTB");
    activate("cytb", CodonItem::Name);
    // What the cells' editors store.
    row("cytb")->setData(CodonItem::Code, Qt::EditRole, 5);
    row("cytb")->setData(CodonItem::Frame, Qt::EditRole, 2);
    EXPECT_EQ(cells("cytb"), (QStringList{"CYTB", "Subset", "SGC4", "+2", "Default"}));

    QSignalSpy waited(codons->states.at("wait"), &QState::entered);
    window->machine->navigate(NavigateAction::Next);
    EXPECT_EQ(active(), "export");
    EXPECT_EQ(waited.count(), 0);  // no wait page on the way
    const GeneMetas& metas = model().codons.metas;
    ASSERT_EQ(metas.size(), 1u);
    const auto& settings = metas.at("cytb");
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(std::get<GeneticCode>(settings[0]).id(), 5);
    EXPECT_EQ(std::get<ReadingFrame>(settings[1]), ReadingFrame::P2);
    EXPECT_EQ(std::get<CodonNames>(settings[2]), gene_defaults().codon_names);
    EXPECT_EQ(model().decisions().metas.size(), 1u);

    // Back to the page and on again without changes: the choices stay; an
    // unmarked row leaves `metas`.
    window->machine->navigate(NavigateAction::Back);
    ASSERT_EQ(active(), "codons");
    EXPECT_EQ(row("cytb")->text(CodonItem::Code), "SGC4");
    activate("cytb", CodonItem::Action);
    window->machine->navigate(NavigateAction::Next);
    EXPECT_EQ(active(), "export");
    EXPECT_TRUE(model().codons.metas.empty());
}

TEST_F(Codons, ChangingTheMarkersResetsEveryChoice) {
    select({"coi", "cytb", "rag1"});
    codons->handleSubset();
    ASSERT_EQ(selectedCount(), 3);

    // Back and forth without a change keeps the choices.
    window->machine->navigate(NavigateAction::Back);
    window->machine->navigate(NavigateAction::Next);
    ASSERT_EQ(active(), "codons");
    EXPECT_EQ(selectedCount(), 3);

    // A deletion in the Markers step: its row goes, and every other row starts over.
    window->machine->navigate(NavigateAction::Back);
    for (int i = 0; i < filter->tree->topLevelItemCount(); ++i)
        filter->tree->topLevelItem(i)->setSelected(
            static_cast<MarkerItem*>(filter->tree->topLevelItem(i))->charset()->name == "rag1");
    filter->handleDelete();
    window->machine->navigate(NavigateAction::Next);
    ASSERT_EQ(active(), "codons");
    EXPECT_EQ(codons->tree->topLevelItemCount(), 2);
    EXPECT_EQ(row("rag1"), nullptr);
    EXPECT_EQ(codons->labels["markers"]->value().toInt(), 2);
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(cells("coi"), (QStringList{"coi", "-", "", "", ""}));
    EXPECT_FALSE(row("coi")->row().charset->split);

    // A rename does the same.
    activate("coi", CodonItem::Name);
    window->machine->navigate(NavigateAction::Back);
    for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
        auto* item = static_cast<MarkerItem*>(filter->tree->topLevelItem(i));
        if (item->charset()->name == "cytb") item->setData(0, Qt::EditRole, QStringLiteral("cob"));
    }
    window->machine->navigate(NavigateAction::Next);
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(row("coi")->text(CodonItem::Action), "-");
    window->machine->navigate(NavigateAction::Next);
    EXPECT_TRUE(model().codons.metas.empty());
}

// "Detect frame" fills in the frames of the selected marked markers from their
// sequences, under each one's code, and lists the ones it cannot settle,
// leaving their frames as they were; unmarked rows are not looked at.
TEST(CodonsDetect, FillsTheFramesItCanSettleAndListsTheOthers) {
    test::PrivateTemp temp;
    const fs::path p3 = temp.work() / "cdsA.fas", n2 = temp.work() / "cdsB.fas", tiny = temp.work() / "tiny.fas";
    test::write_file(p3, test::fasta_text(test::coding_sequences(4, 120, 3, 5)));
    test::write_file(n2, test::fasta_text(test::coding_sequences(4, 120, -2, 6)));
    test::write_file(tiny, ">s1\nATGGCC\n>s2\nATGGCA\n");

    auto window = std::make_unique<Main>(QStringList{}, road());
    window->show();
    if (!window->machine->isRunning()) {
        ASSERT_TRUE(QSignalSpy(window->machine, &QStateMachine::started).wait(5000));
    }
    auto* input = qobject_cast<StepFiles*>(window->machine->state("input"));
    auto* codons = qobject_cast<StepCodons*>(window->machine->state("codons"));
    QSignalSpy loaded(input, &StepFiles::signalDone);
    input->handleAdd({QString::fromStdString(p3.string()), QString::fromStdString(n2.string()),
                      QString::fromStdString(tiny.string())});
    ASSERT_TRUE(loaded.wait(20000));
    window->machine->navigate(NavigateAction::Next);
    window->machine->navigate(NavigateAction::Next);
    WAIT_TRUE(codons->tree->isVisible());

    std::map<std::string, CodonItem*> rows;
    for (int i = 0; i < codons->tree->topLevelItemCount(); ++i) {
        auto* item = static_cast<CodonItem*>(codons->tree->topLevelItem(i));
        rows[item->row().charset->name] = item;
    }
    ASSERT_EQ(rows.size(), 3u);
    for (const char* name : {"cdsA", "tiny"}) {
        codons->handleActivate(rows[name], CodonItem::Name);  // marks it
        rows[name]->setData(CodonItem::Code, Qt::EditRole, 1);
    }
    codons->tree->selectAll();
    QSignalSpy detected(codons, &StepCodons::detected);
    QTest::mouseClick(codons->detectButton, Qt::LeftButton);
    ASSERT_TRUE(detected.wait(20000));
    EXPECT_EQ(rows["cdsA"]->text(CodonItem::Frame), "+3");
    EXPECT_EQ(rows["tiny"]->text(CodonItem::Frame), "+1");  // as it was
    EXPECT_EQ(rows["cdsB"]->text(CodonItem::Frame), "");    // not marked: not looked at
    QMessageBox* box = nullptr;
    WAIT_TRUE((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("tiny: "))) << box->informativeText().toStdString();
    EXPECT_FALSE(box->informativeText().contains(QStringLiteral("cdsA")));
    box->accept();

    // The other marker, once marked, gets its frame too; the choice can still be changed by hand.
    codons->handleActivate(rows["cdsB"], CodonItem::Name);
    rows["cdsB"]->setData(CodonItem::Code, Qt::EditRole, 1);
    codons->tree->clearSelection();
    rows["cdsB"]->setSelected(true);
    QTest::mouseClick(codons->detectButton, Qt::LeftButton);
    ASSERT_TRUE(detected.wait(20000));
    EXPECT_EQ(rows["cdsB"]->text(CodonItem::Frame), "-2");
    rows["cdsB"]->setData(CodonItem::Frame, Qt::EditRole, 1);
    EXPECT_EQ(rows["cdsB"]->text(CodonItem::Frame), "+1");
}

// Closing the window while "Detect frame" reads a large set stops the
// detection at its next check: its thread ends with a cancel, long before the
// detection would have ended, no frame is set and nothing is left behind.
class CodonsDetectClosed : public test::WizardTest {};

TEST_F(CodonsDetectClosed, ClosingTheWindowStopsTheDetection) {
    test::PrivateTemp temp;
    // 100 markers of 100 samples and 10 kb each: about half a second of detection.
    const test::Sequences coding = test::coding_sequences(4, 3330, 2, 9);
    QStringList paths;
    for (int m = 0; m < 100; ++m) {
        const fs::path path = temp.work() / ("cds" + std::to_string(m) + ".fas");
        std::string text;
        for (int s = 0; s < 100; ++s)
            text += ">s" + std::to_string(s) + "\n" + std::next(coding.begin(), s % 4)->second + "\n";
        test::write_file(path, text);
        paths << QString::fromStdString(path.string());
    }
    open(road());
    add(paths);
    go(NavigateAction::Next, 2);
    ASSERT_EQ(active(), "codons");
    auto* codons = step<StepCodons>("codons");
    for (int i = 0; i < codons->tree->topLevelItemCount(); ++i) {
        auto* item = static_cast<CodonItem*>(codons->tree->topLevelItem(i));
        codons->handleActivate(item, CodonItem::Name);  // marks it
        item->setData(CodonItem::Code, Qt::EditRole, 1);
    }
    codons->tree->selectAll();

    QSignalSpy detected(codons, &StepCodons::detected);
    QSignalSpy cancelled(codons->detector, &WorkerThread::cancel);
    QElapsedTimer clock;
    clock.start();
    click(codons->detectButton);
    ASSERT_TRUE(codons->detector->isRunning());
    testing_modal::onNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    window->close();
    ASSERT_TRUE(cancelled.wait(10000));
    const qint64 stopped_after = clock.elapsed();
    WAIT_TRUE(codons->detector->isFinished());
    EXPECT_EQ(detected.count(), 0);
    for (const workflow::CodonRow& row : model().codons.rows)
        EXPECT_EQ(row.frame, ReadingFrame::P1) << row.charset->name;  // as marked; the set is in +2
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});

    // The same detection left to run, for the measure of "long before".
    QElapsedTimer whole;
    whole.start();
    RunModel& run = model();
    std::vector<std::pair<std::string, GeneticCode>> asked;
    for (const workflow::CodonRow& row : run.codons.rows) asked.emplace_back(row.charset->name, GeneticCode::from_id(1));
    ASSERT_EQ(run.detect_frames(asked).size(), 100u);
    EXPECT_LT(stopped_after * 4, whole.elapsed()) << stopped_after << " ms to stop";
}

}  // namespace
}  // namespace seqloom
