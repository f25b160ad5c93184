// The whole wizard, as a user goes through it: the README's example run by
// clicking the pages' buttons and filling their dialogs, with real MAFFT and
// FastTree. The archive it writes must hold the same members, byte for byte,
// as the one seqloom-cli export writes for the same decisions; New must then
// leave every step empty.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "../common/widgets/modal.hpp"
#include "gui/main_window.hpp"
#include "gui/steps/align.hpp"
#include "gui/steps/codon_options_dialog.hpp"
#include "gui/steps/codons.hpp"
#include "gui/steps/done.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/export_options.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"
#include "gui/tree_options_dialog.hpp"
#include "gui/validation/diagnoser_options_dialog.hpp"
#include "library/formats/zip_path.hpp"
#include "pipeline/export_step.hpp"
#include "pipeline/run_model.hpp"
#include "pipeline_fixtures.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using testing_modal::onNextModal;

const fs::path kData = fs::path(SEQLOOM_TEST_DATA) / "pipeline";

// Every member of an archive with its bytes, in archive order.
std::vector<std::pair<std::string, std::string>> archive(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& name : test::zip_members(path)) members.emplace_back(name, test::zip_member_text(path, name));
    return members;
}

class Wizard : public test::WizardTest {
protected:
    void SetUp() override { open(); }

    test::PrivateTemp temp;
};

TEST_F(Wizard, TheReadmeExampleWritesWhatTheCommandLineWrites) {
    const QStringList inputs = {QString::fromStdString((kData / "coi.fas").string()),
                                QString::fromStdString((kData / "markers.tsv").string()),
                                QString::fromStdString((kData / "genes.nex").string())};
    NavigationFooter* footer = window->footer;
    click(footer->next);
    ASSERT_TRUE(in("input"));

    // Files: the three inputs of three formats.
    auto* files = step<StepFiles>("input");
    QSignalSpy loaded(files, &StepFiles::signalDone);
    files->handleAdd(inputs);
    ASSERT_TRUE(loaded.wait(60000));
    QApplication::processEvents();
    ASSERT_EQ(files->tree->topLevelItemCount(), 3);
    click(footer->next);

    // Markers: cytb renamed CYTB, junk deleted.
    auto* markers = step<StepMarkers>("filter");
    ASSERT_TRUE(in("filter"));
    const auto filter_name = [](MarkerItem* item) { return item->charset()->name; };
    MarkerItem* cytb = row<MarkerItem>(markers->tree, "cytb", filter_name);
    MarkerItem* junk = row<MarkerItem>(markers->tree, "junk", filter_name);
    ASSERT_TRUE(cytb && junk);
    cytb->setData(0, Qt::EditRole, QStringLiteral("CYTB"));
    markers->tree->clearSelection();
    junk->setSelected(true);
    click(button(markers->tree, "Delete"));
    EXPECT_TRUE(junk->font(0).strikeOut());
    click(footer->next);

    // Align: the default strategy, coi and ITS marked by double-click and aligned.
    ASSERT_TRUE(in("align_options"));
    EXPECT_EQ(step<StepAlignOptions>("align_options")->get_strategy(), std::optional<std::string>("auto"));
    click(footer->next);
    auto* sets = step<StepAlignSets>("align_sets");
    ASSERT_TRUE(window->machine->configuration().contains(sets->states.at("edit")));
    const auto align_name = [](AlignItem* item) { return item->charset()->name; };
    for (const char* name : {"coi", "ITS"}) {
        AlignItem* item = row<AlignItem>(sets->tree, name, align_name);
        ASSERT_TRUE(item) << name;
        const QPoint cell = sets->tree->visualItemRect(item).center();
        // A double-click is a press and release, then the second press.
        QTest::mouseClick(sets->tree->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(sets->tree->viewport(), Qt::LeftButton, {}, cell);
    }
    EXPECT_EQ(sets->labels.at("selected")->value().toInt(), 2);
    QSignalSpy aligned(sets->states.at("done"), &QState::entered);
    click(footer->next);
    ASSERT_TRUE(aligned.wait(120000));
    click(footer->next);

    // Codons: coi coding, with code 5 and frame +2, through the options dialog.
    ASSERT_TRUE(in("codons"));
    auto* codons = step<StepCodons>("codons");
    CodonItem* coi = row<CodonItem>(codons->tree, "coi", [](CodonItem* item) { return item->row().charset->name; });
    ASSERT_TRUE(coi);
    codons->tree->clearSelection();
    coi->setSelected(true);
    onNextModal<OptionsDialog>([](OptionsDialog* dialog) {
        dialog->split->setChecked(true);
        dialog->code->setCurrentIndex(dialog->code->findData(5));
        dialog->frame->setCurrentIndex(dialog->frame->findData(2));
        QTest::mouseClick(dialog->ok, Qt::LeftButton);
    });
    click(button(codons->tree, "Edit"));
    WAIT_EQ_FOR(coi->text(CodonItem::Code), QStringLiteral("SGC4"), 5000);
    EXPECT_EQ(coi->text(CodonItem::Frame), "+2");
    click(footer->next);

    // Export: IQ-TREE in a ZIP archive, validation with outliers, both kinds of
    // trees with the GTR model.
    ASSERT_TRUE(in("export"));
    auto* exporter = step<StepExport>("export");
    auto* options = qobject_cast<StepExportEdit*>(exporter->states.at("edit"));
    ASSERT_TRUE(options);
    options->scheme->setCurrentIndex(options->scheme->findText(QStringLiteral("IQTree")));
    ASSERT_TRUE(options->compression->isEnabled());
    options->compression->setCurrentIndex(options->compression->findText(QStringLiteral("Zip Archive")));

    onNextModal<DiagnoserOptionsDialog>([](DiagnoserOptionsDialog* dialog) {
        dialog->outliers->setChecked(true);
        dialog->iqr->setText(QStringLiteral("1.5"));
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) QTest::mouseClick(button, Qt::LeftButton);
    });
    click(options->validation);

    ASSERT_TRUE(options->treeConcat->isVisible());
    options->treeConcat->setChecked(true);
    options->treeAll->setChecked(true);
    Field& ml_model = window->machine->run->exporter.phylo_params->group("model").field("ml_model");
    onNextModal<TreeOptionsDialog>([&ml_model](TreeOptionsDialog* dialog) {
        params::Model* model = dialog->model();
        EXPECT_TRUE(model->setData(model->paramIndex(&ml_model).siblingAtColumn(params::Model::ValueColumn),
                                   QStringLiteral("gtr")));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    click(options->treeOptions);

    const fs::path gui_zip = temp.work() / "wizard.zip";
    exporter->getSaveFileName = [&](QWidget*, const QString&, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("IQTree (*.zip)"));
        return QString::fromStdString((temp.work() / "wizard").string());
    };
    // The outliers bring a warning on the last page; it is read and closed.
    QString warning;
    onNextModal<QMessageBox>([&](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    QSignalSpy finished(window->machine->state(QStringLiteral("done")), &QState::entered);
    EXPECT_EQ(footer->next->text(), QStringLiteral("&Export"));
    click(footer->next);
    ASSERT_TRUE(finished.wait(300000));
    WAIT_EQ_FOR(warning, QStringLiteral("We detected some possible problems with the data set."), 5000);
    ASSERT_TRUE(fs::exists(gui_zip));

    auto* done = step<StepDone>("done");
    const ExportOutcome& outcome = *exporter->model().outcome();
    EXPECT_EQ(outcome.seqs, 5u);
    EXPECT_EQ(outcome.trees, 6u);
    EXPECT_TRUE(done->confirmation->label->text().contains(QStringLiteral("5 markers and 6 trees to \"wizard.zip\"")))
        << done->confirmation->label->text().toStdString();

    // The same decisions on the command line.
    const fs::path cli_zip = temp.work() / "cli.zip";
    const auto cli = test::run(SEQLOOM_CLI,
                               {"export", "-o", cli_zip.string(), "--scheme", "IQTree", "--zip", "--rename",
                                "cytb=CYTB", "--delete", "junk", "--align", "coi", "--align", "ITS", "--strategy", "auto",
                                "--codons", "coi:5:+2", "--report", (temp.work() / "reports").string(), "--outliers",
                                "--iqr", "1.5", "--tree-concat", "--tree-markers", "--tree-set", "model.ml_model=gtr",
                                inputs[0].toStdString(), inputs[1].toStdString(), inputs[2].toStdString()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    const auto from_wizard = archive(gui_zip), from_cli = archive(cli_zip);
    ASSERT_FALSE(from_wizard.empty());
    EXPECT_EQ(from_wizard.size(), from_cli.size());
    for (std::size_t i = 0; i < std::min(from_wizard.size(), from_cli.size()); ++i) {
        EXPECT_EQ(from_wizard[i].first, from_cli[i].first);
        EXPECT_EQ(from_wizard[i].second, from_cli[i].second) << from_wizard[i].first;
    }

    // New: every step empty again, on the Files page.
    click(footer->new_);
    WAIT_TRUE_FOR(in("input"), 5000);
    const RunModel& model = *window->machine->run;
    EXPECT_TRUE(model.files.data.files.empty());
    EXPECT_TRUE(model.markers.markers.empty());
    EXPECT_EQ(files->tree->topLevelItemCount(), 0);
    EXPECT_EQ(markers->tree->topLevelItemCount(), 0);
    EXPECT_EQ(sets->tree->topLevelItemCount(), 0);
    EXPECT_EQ(codons->tree->topLevelItemCount(), 0);
    EXPECT_TRUE(model.codons.metas.empty());
    EXPECT_FALSE(exporter->model().outcome());
    EXPECT_FALSE(footer->next->isEnabled());
}

// Closing the window while the export computes its trees asks first; Yes
// stops the export and its FastTree child, leaves the destination unwritten
// and no temporary folder behind, and the window open on the options.
TEST_F(Wizard, ClosingDuringTheExportAsksAndLeavesNothingBehind) {
    // A FastTree that never ends on its own.
    const fs::path engine = temp.work() / "fasttree";
    test::write_file(engine, "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(engine, fs::perms::owner_all);
    const test::ScopedEnv slow("SEQLOOM_FASTTREE", engine.string());

    NavigationFooter* footer = window->footer;
    click(footer->next);
    auto* files = step<StepFiles>("input");
    QSignalSpy loaded(files, &StepFiles::signalDone);
    files->handleAdd({QString::fromStdString((kData / "genes.nex").string())});
    ASSERT_TRUE(loaded.wait(60000));
    for (int i = 0; i < 8 && !in("export"); ++i) click(footer->next);
    ASSERT_TRUE(in("export"));
    auto* exporter = step<StepExport>("export");
    auto* options = qobject_cast<StepExportEdit*>(exporter->states.at("edit"));
    ASSERT_TRUE(options->treeAll->isVisible());
    options->treeAll->setChecked(true);
    const fs::path target = temp.work() / "never";
    exporter->getSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString(target.string());
    };
    click(footer->next);
    WAIT_TRUE_FOR(window->header->labelDescription()->text().startsWith(QStringLiteral("Step 3/3")), 30000);

    QString asked;
    onNextModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    window->close();
    WAIT_EQ_FOR(asked, QStringLiteral("Cancel file export?"), 5000);
    WAIT_TRUE_FOR(window->machine->configuration().contains(exporter->states.at("edit")), 10000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".nex")));
    WAIT_EQ_FOR(temp.leftovers(), std::vector<std::string>{}, 5000);
}

}  // namespace
}  // namespace seqloom
