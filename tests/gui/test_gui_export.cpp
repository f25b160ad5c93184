// The Export and Done pages over the run model: the guard's names, filters
// and refusals, the options page's controls, real exports through the page
// (the same bytes as seqloom-cli export, trees with FastTree), cancel and
// failure on the progress page, and the last page with New.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/scoped_env.hpp"
#include "../common/widgets/modal.hpp"
#include "core/temp_dir.hpp"
#include "gui/main_window.hpp"
#include "gui/quit_signals.hpp"
#include "gui/steps/done.hpp"
#include "gui/steps/export.hpp"
#include "gui/steps/export_options.hpp"
#include "gui/steps/markers.hpp"
#include "gui/steps/files.hpp"
#include "gui/steps/wait.hpp"
#include "gui/tree_options_dialog.hpp"
#include "gui/validation/diagnoser_options_dialog.hpp"
#include "pipeline/run_model.hpp"
#include "support/files.hpp"
#include "wizard_fixture.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

QString data(const char* name) {
    return QString::fromStdString((fs::path(SEQLOOM_TEST_DATA) / "pipeline" / name).string());
}

// Sorted because directory_iterator gives entries in no fixed order, so callers can compare with a
// literal list. Folders are listed by name and not entered; a missing folder throws and fails the
// test.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Searches depth first and returns the first field with the key, or null. A group is entered but
// its own key is not compared, so a group that shares the key is passed over.
Field* findField(const Group& group, std::string_view key) {
    for (const auto& child : group) {
        if (child->is_group()) {
            if (Field* f = findField(static_cast<const Group&>(*child), key)) return f;
        } else if (child->key() == key) {
            // The static_cast relies on a child that is no group being a Field. The const_cast is
            // needed because the group is walked as const, while callers want a plain Field
            // pointer to hand to params::Model.
            return const_cast<Field*>(static_cast<const Field*>(child.get()));
        }
    }
    return nullptr;
}

// Runs the event loop while it polls, so queued signals and timers get their turn. A timeout
// returns false and fails nothing by itself, which is why callers wrap it in ASSERT_TRUE or keep
// the result.
bool waitFor(const std::function<bool()>& condition, int ms = 60000) { return QTest::qWaitFor(condition, ms); }

// Keeps the texts of the next message box that shows and presses `button`.
struct BoxWatch {
    // Copies, so they can be read after the box is gone. They stay empty until `seen` is true.
    QString text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays NoButton when the box names no default button.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool seen = false;
    // `seen_with` runs when the box shows, before its button is pressed.
    explicit BoxWatch(QMessageBox::StandardButton button = QMessageBox::Ok, std::function<void()> seen_with = {}) {
        // The callback writes through `this`, so the watch must stay where it is until the box has
        // shown or the destructor has dropped the timer.
        timer = testing_modal::onNextModal<QMessageBox>([this, button, seen_with](QMessageBox* box) {
            // Runs while the box is still open, so a test can look at the page that lies beneath
            // it at that moment.
            if (seen_with) seen_with();
            text = box->text();
            informative = box->informativeText();
            icon = box->icon();
            if (QAbstractButton* d = box->defaultButton()) defaultButton = box->standardButton(d);
            seen = true;
            // Last, because the click closes the box and everything must be read from it before.
            // The box has to offer `button`: QMessageBox::button gives null for one it lacks.
            box->button(button)->click();
        });
    }
    ~BoxWatch() {
        // With no box caught, the timer would still point at this object, so it goes with it. Once
        // a box was seen the pointer is not touched again.
        if (!seen) delete timer;
    }
    QTimer* timer;
};

const std::vector<Main::StepEntry>& steps() {
    // Built on the first call and shared by the tests after it. Markers is followed directly by
    // Export here, so toExport needs just two Next steps after loading.
    static const std::vector<Main::StepEntry> list{
        {"input", "Files", 1, true, Main::add<StepFiles>},
        {"filter", "Markers", 1, true, Main::add<StepMarkers>},
        {"export", "Export", 1, true, Main::add<StepExport>},
        {"done", "Done", 1, false, Main::add<StepDone>},
    };
    return list;
}

// Opens the wizard on the short step list for each test and answers the save dialog from `answer`.
// A test usually calls toExport to load files and reach the options page, choose to set the
// format, exportTo to start, and finished to wait for the last page.
class ExportPages : public test::WizardTest {
protected:
    void SetUp() override {
        open(steps());
        // qobject_cast gives null for a missing state as well as for one of another class, so the
        // single ASSERT below covers both.
        input = qobject_cast<StepFiles*>(window->machine->state("input"));
        filter = qobject_cast<StepMarkers*>(window->machine->state("filter"));
        step = qobject_cast<StepExport*>(window->machine->state("export"));
        done = qobject_cast<StepDone*>(window->machine->state("done"));
        ASSERT_TRUE(input && filter && step && done);
        edit = qobject_cast<StepExportEdit*>(step->states.at("edit"));
        wait = step->waitPage();
        ASSERT_TRUE(edit && wait);
        // Stands in for the file dialog, which would block the test. It reads `answer` at the time
        // of the call, so tests can change it between exports. The parameter `filter` hides the
        // member of that name inside the lambda.
        step->getSaveFileName = [this](QWidget*, const QString& caption, const QString& start,
                                       const QString& filter) {
            asked.push_back({caption, start, filter});
            return answer;
        };
    }


    // Loads the files and goes on to the options page.
    void toExport(const QStringList& files) {
        // Connected before the import starts. wait() counts signals that arrive while it runs, so
        // this relies on signalDone coming through the event loop and not from within handleAdd.
        QSignalSpy loaded(input, &StepFiles::signalDone);
        input->handleAdd(files);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's next
        // lines still run.
        ASSERT_TRUE(loaded.wait(30000));
        // Waited for separately, because the signal alone does not show that Next is already
        // enabled, and the navigation below depends on it.
        ASSERT_TRUE(waitFor([&] { return window->footer->next->isEnabled(); }));
        window->machine->navigate(NavigateAction::Next);
        ASSERT_TRUE(in(filter));
        window->machine->navigate(NavigateAction::Next);
        ASSERT_TRUE(in(edit));
    }
    // The scheme goes first, since changing it can put the compression back to "None" and would
    // undo a choice made earlier. Both are looked up by enum value, so the texts shown in the
    // boxes may change freely.
    void choose(FileScheme scheme, FileCompression compression = FileCompression::Uncompressed) {
        edit->scheme->setCurrentIndex(edit->scheme->findData(static_cast<int>(scheme)));
        edit->compression->setCurrentIndex(edit->compression->findData(static_cast<int>(compression)));
    }
    // Export pressed with `path` typed in the save dialog.
    void exportTo(const fs::path& path) {
        // Set before navigating, because the dialog hook runs inside navigate and reads it there.
        answer = QString::fromStdString(path.string());
        window->machine->navigate(NavigateAction::Next);
    }
    // Returns false after two minutes instead of failing, so that a caller can add the progress
    // page's log to the failure message.
    bool finished() { return waitFor([&] { return in(done); }, 120000); }

    struct Asked {
        QString caption, start, filter;
    };
    // Grows by one entry for each save dialog; tests clear it before they count.
    std::vector<Asked> asked;
    // An empty string means the user cancelled the dialog.
    QString answer;
    TempDir temp{"seqloom_export_page_"};
    StepFiles* input = nullptr;
    StepMarkers* filter = nullptr;
    StepExport* step = nullptr;
    StepExportEdit* edit = nullptr;
    StepWaitBar* wait = nullptr;
    StepDone* done = nullptr;
};

TEST_F(ExportPages, TheSaveDialogOffersTheDefaultNameAndTheSchemesFilter) {
    toExport({data("coi.fas")});
    EXPECT_EQ(window->footer->next->text(), "&Export");
    EXPECT_TRUE(edit->timestamp->isChecked());
    EXPECT_EQ(edit->scheme->currentText(), "Interleaved Nexus");
    EXPECT_EQ(edit->compression->currentText(), "None");
    EXPECT_FALSE(edit->compression->isEnabled());

    struct Case {
        FileScheme scheme;
        FileCompression compression;
        bool timestamp;
        const char* name;  // the start path's last component, as a pattern
        const char* filter;
    };
    // The name patterns must match the whole last component: with the timestamp off, "coi" fails
    // if a stamp is still added. MultiFasta comes twice because its filter depends on the
    // compression too, "(*)" for a plain folder and "(*.zip)" for an archive.
    const Case cases[] = {
        {FileScheme::InterNexus, FileCompression::Uncompressed, true, R"(coi_\d{8}T\d{6})",
         "Interleaved Nexus (*.nex)"},
        {FileScheme::ConcatTab, FileCompression::Uncompressed, false, "coi", "Tabfile (*.tsv)"},
        {FileScheme::MultiFasta, FileCompression::Uncompressed, false, "coi", "Multifile Fasta (*)"},
        {FileScheme::MultiFasta, FileCompression::ZipArchive, false, "coi", "Multifile Fasta (*.zip)"},
    };
    answer.clear();  // the dialog is cancelled: the page stays
    for (const Case& c : cases) {
        choose(c.scheme, c.compression);
        edit->timestamp->setChecked(c.timestamp);
        asked.clear();
        window->machine->navigate(NavigateAction::Next);
        // Exactly one dialog per press of Next. It can be checked at once, since the hook has
        // already run when navigate returns.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "Seqloom - Export");
        const QString start = asked[0].start;
        // Splits the path at its last slash: "/work/coi" gives the folder "/work" here and the
        // name "coi" below.
        EXPECT_EQ(start.section('/', 0, -2), QDir::currentPath());
        EXPECT_TRUE(std::regex_match(start.section('/', -1).toStdString(), std::regex(c.name))) << c.name;
        EXPECT_EQ(asked[0].filter, c.filter);
        // The cancelled dialog must leave the options page in place, with its button still reading
        // Export.
        EXPECT_TRUE(in(edit));
        EXPECT_EQ(window->footer->next->text(), "&Export");
    }

    // Two files or more: "sequences".
    window->machine->navigate(NavigateAction::Back);
    // The first Back leads to Markers and this one to Files, where toExport expects to start.
    // coi.fas stays loaded, so genes.nex makes two files.
    window->machine->navigate(NavigateAction::Back);
    toExport({data("genes.nex")});
    asked.clear();
    window->machine->navigate(NavigateAction::Next);
    ASSERT_EQ(asked.size(), 1u);
    // Compared without a pattern because the last case above left the timestamp unchecked.
    EXPECT_EQ(asked[0].start.section('/', -1), "sequences");
}

TEST_F(ExportPages, CompressionAndWriterFollowTheScheme) {
    toExport({data("coi.fas")});
    choose(FileScheme::MultiFasta, FileCompression::ZipArchive);
    EXPECT_TRUE(edit->compression->isEnabled());
    EXPECT_EQ(model().exporter.writer().type(), FileType::ZipArchive);

    // A File scheme after a compressed Directory scheme: back to "None", closed.
    choose(FileScheme::ConcatFasta, FileCompression::ZipArchive);
    // Changes the scheme alone instead of calling choose, which would set the compression as well
    // and hide whether the page resets it by itself.
    edit->scheme->setCurrentIndex(edit->scheme->findData(static_cast<int>(FileScheme::ConcatPhylip)));
    EXPECT_FALSE(edit->compression->isEnabled());
    EXPECT_EQ(edit->compression->currentText(), "None");
    EXPECT_EQ(model().exporter.compression(), FileCompression::Uncompressed);
    EXPECT_EQ(model().exporter.writer().type(), FileType::File);

    // Edits belong to one writer: another scheme shows the new writer's defaults.
    params::Model* form = edit->writerModel;
    ASSERT_GT(form->rowCount(), 0);
    Field* edited = nullptr;
    for (int row = 0; row < form->rowCount() && !edited; ++row) {
        // The cast gives null for rows that are groups. The loop visits top-level rows only, which
        // is why the index below is built without a parent.
        auto* field = dynamic_cast<Field*>(params::Model::node(form->index(row, 0)));
        if (field && field->key() == "case") edited = field;
    }
    ASSERT_NE(edited, nullptr);
    ASSERT_TRUE(form->setData(form->index(form->paramIndex(edited).row(), params::Model::ValueColumn),
                              QStringLiteral("Upper")));
    // Makes sure the edit took effect. Without a value that differs from the default, the
    // comparison with a new writer's defaults would prove nothing.
    ASSERT_NE(edited->value(), *edited->default_value());
    edit->scheme->setCurrentIndex(edit->scheme->findData(static_cast<int>(FileScheme::InterNexus)));
    // From here `form` serves as an address to compare and is not dereferenced, since the page has
    // moved on to another model.
    ASSERT_NE(edit->writerModel, form);
    EXPECT_EQ(edit->writerView->model(), edit->writerModel);
    // A writer made apart from the page gives the expected defaults, so the test does not repeat
    // them and keeps passing when they change.
    const auto fresh = scheme_writer(FileScheme::InterNexus, FileCompression::Uncompressed);
    params::Model initial(fresh->params());
    ASSERT_EQ(edit->writerModel->rowCount(), initial.rowCount());
    for (int row = 0; row < initial.rowCount(); ++row)
        EXPECT_EQ(edit->writerModel->index(row, params::Model::ValueColumn).data(),
                  initial.index(row, params::Model::ValueColumn).data())
            << initial.index(row, 0).data().toString().toStdString();
    // The case edited above is back to the new writer's own.
    bool upper = false;
    // Looks through the values of all top-level rows, so it does not depend on where the new
    // writer places the option.
    for (int row = 0; row < edit->writerModel->rowCount(); ++row)
        upper = upper || edit->writerModel->index(row, params::Model::ValueColumn).data().toString() == "Upper";
    EXPECT_FALSE(upper);
}

TEST_F(ExportPages, AnExistingFolderIsRefusedAndNothingIsWritten) {
    toExport({data("coi.fas")});
    const fs::path taken = temp.path() / "taken";
    fs::create_directories(taken);
    // The refused scheme comes first, as it leaves the wizard on the options page, ready for the
    // second export. That one ends on the last page and leaves the loop.
    for (FileScheme scheme : {FileScheme::MultiFasta, FileScheme::InterNexus}) {
        choose(scheme);
        // Armed before the export starts, because a modal box would otherwise stay open and hold
        // up the test.
        BoxWatch box;
        exportTo(taken);
        // In the second pass this is no refusal. The sequences of coi.fas differ in length, so its
        // finished export brings up the last page's warning, and that is the box seen here.
        ASSERT_TRUE(waitFor([&] { return box.seen; }, 5000));
        if (scheme == FileScheme::MultiFasta) {
            EXPECT_EQ(box.text, "Destination must be the name of a new directory");
        } else {
            // "taken" becomes "taken.nex", a new file, so the export runs.
            EXPECT_TRUE(finished());
            break;
        }
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_TRUE(in(edit));
        EXPECT_TRUE(names(taken).empty());
    }
}

TEST_F(ExportPages, TreeOptionsShowOnlyWhenEveryKeptMarkerIsAlignedOrUniform) {
    toExport({data("coi.fas"), data("genes.nex")});
    // isHidden asks whether the widget itself was hidden, whatever the state of its parents, so
    // these checks do not depend on the window being on screen.
    EXPECT_FALSE(edit->treeNote->isHidden());
    EXPECT_TRUE(edit->treeConcat->isHidden());
    EXPECT_TRUE(edit->treeAll->isHidden());
    EXPECT_TRUE(edit->treeOptions->isHidden());

    // Deleting the ragged marker opens them on the next visit.
    window->machine->navigate(NavigateAction::Back);
    ASSERT_TRUE(in(filter));
    for (int i = 0; i < filter->tree->topLevelItemCount(); ++i) {
        auto* row = static_cast<MarkerItem*>(filter->tree->topLevelItem(i));
        // Passing the comparison also deselects the other rows, so handleDelete acts on coi alone
        // and genes.nex's uniform markers remain.
        row->setSelected(row->charset()->name == "coi");
    }
    filter->handleDelete();
    window->machine->navigate(NavigateAction::Next);
    ASSERT_TRUE(in(edit));
    EXPECT_TRUE(edit->treeNote->isHidden());
    EXPECT_FALSE(edit->treeConcat->isHidden());
    EXPECT_FALSE(edit->treeAll->isHidden());
    EXPECT_FALSE(edit->treeOptions->isHidden());
    // Shown but disabled until a tree is asked for. The lines below check that it follows the box
    // in both directions.
    EXPECT_FALSE(edit->treeOptions->isEnabled());
    edit->treeAll->setChecked(true);
    EXPECT_TRUE(edit->treeOptions->isEnabled());
    EXPECT_TRUE(model().exporter.phylo_do_all);
    edit->treeAll->setChecked(false);
    EXPECT_FALSE(edit->treeOptions->isEnabled());
}

TEST_F(ExportPages, TheOptionDialogsEditTheRunsOptions) {
    toExport({data("genes.nex")});
    // Validation: OK keeps the boxes; the options live on for the next export.
    ASSERT_FALSE(model().exporter.validation->outliers);
    bool validated = false;
    // Registered before the click, because the click returns only after the dialog has closed. The
    // `validated` check after it catches a dialog that never came.
    testing_modal::onNextModal<DiagnoserOptionsDialog>([&](DiagnoserOptionsDialog* dialog) {
        validated = true;
        EXPECT_EQ(dialog->windowTitle(), "Seqloom");
        dialog->outliers->setChecked(true);
        dialog->iqr->setText(QStringLiteral("3.5"));
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
    });
    edit->validation->click();
    ASSERT_TRUE(validated);
    EXPECT_TRUE(model().exporter.validation->outliers);
    EXPECT_DOUBLE_EQ(model().exporter.validation->iqr, 3.5);

    // FastTree: edits take effect at once, Reset puts the defaults back.
    edit->treeConcat->setChecked(true);
    // These point into the run's own parameters, not copies, so the dialog's edits can be read
    // through them while it is still open.
    Field* ncat = findField(*model().exporter.phylo_params, "ncat");
    Field* ml = findField(*model().exporter.phylo_params, "ml_model");
    ASSERT_TRUE(ncat && ml);
    bool opened = false;
    testing_modal::onNextModal<TreeOptionsDialog>([&](TreeOptionsDialog* dialog) {
        opened = true;
        EXPECT_EQ(dialog->windowTitle(), "Seqloom");
        EXPECT_TRUE(dialog->okButton()->isDefault());
        EXPECT_EQ(ml->value(), Value(std::string("jc")));  // the nucleotide model the view offers first
        params::Model* form = dialog->model();
        // The field may lie inside a group, and a row number counts within its parent, so the
        // parent index has to be passed along with the row.
        ASSERT_TRUE(form->setData(form->index(form->paramIndex(ncat).row(), params::Model::ValueColumn,
                                              form->paramIndex(ncat).parent()),
                                  5));
        // Checked before OK is pressed: the value is already in the run's parameters.
        EXPECT_EQ(ncat->value(), Value(5));
        dialog->resetButton()->click();
        // The value goes from 5 back to the default 20, then to 7 below. The last edit comes after
        // Reset so that the 7 found at the end shows that OK keeps edits.
        EXPECT_EQ(ncat->value(), Value(20));
        ASSERT_TRUE(form->setData(form->index(form->paramIndex(ncat).row(), params::Model::ValueColumn,
                                              form->paramIndex(ncat).parent()),
                                  7));
        dialog->okButton()->click();
    });
    edit->treeOptions->click();
    ASSERT_TRUE(opened);
    EXPECT_EQ(ncat->value(), Value(7));
}

TEST_F(ExportPages, AnExportThroughThePageWritesWhatTheCommandLineWrites) {
    const QStringList inputs = {data("coi.fas"), data("genes.nex"), data("markers.tsv")};
    toExport(inputs);
    choose(FileScheme::ConcatTab);
    // The typed ".txt" gives way to the scheme's own suffix: result.txt is written as result.tsv,
    // and no result.txt may appear.
    exportTo(temp.path() / "result.txt");
    ASSERT_TRUE(finished());
    const fs::path written = temp.path() / "result.tsv";
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_FALSE(fs::exists(temp.path() / "result.txt"));

    // The same inputs in the same order as on the Files page, and the same scheme, so that the two
    // files can be compared byte for byte.
    QStringList args = {"export", "-o", QString::fromStdString((temp.path() / "cli.tsv").string()), "--scheme",
                        "ConcatTab", "--quiet"};
    args << inputs;
    QProcess cli;
    cli.start(QStringLiteral(SEQLOOM_CLI), args);
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(test::read_file(written), test::read_file(temp.path() / "cli.tsv"));

    // The last page confirms what was written, and where.
    const std::size_t markers = model().kept();
    EXPECT_EQ(done->confirmation->label->text(),
              QStringLiteral("<b>Successfully exported %1 markers to \"result.tsv\"</b>").arg(markers));
    // One of one is a finished bar; a range of 0 to 0 would show it as busy.
    EXPECT_EQ(done->confirmation->bar->value(), 1);
    EXPECT_EQ(done->confirmation->bar->maximum(), 1);
    EXPECT_FALSE(done->validation->isHidden());  // summary reports are on by default
    EXPECT_FALSE(window->footer->new_->isHidden());
}

TEST_F(ExportPages, TreesGoIntoANewFolderNamedAsTyped) {
    toExport({data("genes.nex")});
    ASSERT_FALSE(edit->treeConcat->isHidden());
    edit->treeConcat->setChecked(true);
    const fs::path dest = temp.path() / "dest";
    fs::create_directories(dest);
    // With trees the destination is a folder, but the name is completed as for a file: "out"
    // becomes the folder out.nex.
    exportTo(dest / "out");
    ASSERT_TRUE(finished()) << wait->logger->toPlainText().toStdString();
    const fs::path out = dest / "out.nex";
    ASSERT_TRUE(fs::is_directory(out));
    // The files inside take the input's name, not the typed one, and carry no timestamp although
    // that box is left checked.
    EXPECT_EQ(names(out), (std::vector<std::string>{"genes.nex", "genes.tre"}));
    EXPECT_EQ(names(dest), std::vector<std::string>{"out.nex"});
    EXPECT_EQ(done->confirmation->label->text(),
              "<b>Successfully exported 3 markers and 1 tree to \"out.nex\"</b>");
}

TEST_F(ExportPages, CancelAsksAndLeavesTheDestinationUntouched) {
    // Many small uniform markers, a tree each: the export is still computing
    // trees when Cancel comes.
    const fs::path markers = temp.path() / "markers";
    fs::create_directories(markers);
    const char* bases = "ACGT";
    for (int m = 0; m < 80; ++m) {
        std::ofstream out(markers / QStringLiteral("m%1.fas").arg(m).toStdString());
        for (int s = 0; s < 5; ++s) {
            out << ">s" << s << "\n";
            // Gives sequences of equal length that differ from each other, so that each marker
            // qualifies for a tree. In marker 0 the indexes for s0 start 0, 1, 3, 0, 2, which
            // reads ACTAG, while s1 starts AGATC. The term m * 7 shifts the bases from marker to
            // marker.
            for (int i = 0; i < 60; ++i) out << bases[(i * (s + 1) + m * 7 + i / (s + 2)) % 4];
            out << "\n";
        }
    }
    // The run's own temporary folders (tree preparation, the diagnoser's)
    // go here, to be counted after the cancel.
    const fs::path tmp = temp.path() / "tmp";
    fs::create_directories(tmp);
    // Set before the files are loaded and kept until the test ends, so temporary folders made at
    // any stage of the run land in `tmp`.
    const test::ScopedEnv tmpdir("TMPDIR", tmp.string());
    toExport({QString::fromStdString(markers.string())});
    edit->treeAll->setChecked(true);
    choose(FileScheme::MultiFasta);
    const fs::path dest = temp.path() / "dest";
    fs::create_directories(dest);
    exportTo(dest / "out");
    ASSERT_TRUE(in(wait));
    EXPECT_TRUE(window->footer->cancel->isEnabled());
    // Cancelling earlier would miss the case wanted here, a run with tree computations and
    // temporary folders to clear away.
    ASSERT_TRUE(waitFor([&] {
        return window->header->labelDescription()->text() == "Step 3/3: Phylogeny calculation";
    }));

    {
        // Has its own scope so that this watch is gone before the next one is armed. Answering No
        // must leave the export running on the progress page.
        BoxWatch no(QMessageBox::No);
        window->machine->navigate(NavigateAction::Cancel);
        // Can be asserted at once because navigate returns after the question has been answered.
        ASSERT_TRUE(no.seen);
        EXPECT_EQ(no.text, "Cancel file export?");
        EXPECT_EQ(no.defaultButton, QMessageBox::No);
        EXPECT_TRUE(in(wait));
        EXPECT_TRUE(window->machine->waiting);
    }
    // Without this, finding `tmp` empty at the end could simply mean that nothing had ever been
    // put there.
    ASSERT_FALSE(names(tmp).empty());  // the trees are being computed there
    BoxWatch yes(QMessageBox::Yes);
    window->machine->navigate(NavigateAction::Cancel);
    ASSERT_TRUE(yes.seen);
    // The page goes back to the options once the export's thread has ended,
    // with its children and temporary folders.
    ASSERT_TRUE(waitFor([&] { return in(edit); }));
    EXPECT_FALSE(step->worker->isRunning());
    EXPECT_EQ(window->footer->next->text(), "&Export");
    EXPECT_EQ(window->header->labelDescription()->text(), "Configure output");
    // Waited for on its own, since the page may be back before the machine has stopped waiting.
    ASSERT_TRUE(waitFor([&] { return !window->machine->waiting; }));
    EXPECT_TRUE(names(dest).empty());
    EXPECT_EQ(names(tmp), std::vector<std::string>{});
    // A late stage report does not overwrite the options page's header.
    QApplication::processEvents();
    EXPECT_EQ(window->header->labelDescription()->text(), "Configure output");
}

// The export may end while "Cancel file export?" is open: it waits there,
// the destination as it was; Yes keeps it so, No lets the export replace it
// and shows the last page.
TEST_F(ExportPages, AnExportEndingWhileCancelIsAskedWaitsForTheAnswer) {
    toExport({data("coi.fas"), data("markers.tsv"), data("genes.nex")});
    edit->timestamp->setChecked(false);
    const fs::path target = temp.path() / "run.nex";
    // Yes comes first: it returns to the options page, from where the second export can start. No
    // ends on the last page.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        // Written anew in each pass, so that an untouched destination can be told from a replaced
        // one by its content.
        std::ofstream(target, std::ios::binary) << "ORIGINAL";
        bool held = false;
        std::string during;
        testing_modal::onNextModal<QMessageBox>([&](QMessageBox* box) {
            // Runs the event loop inside the open box until the export has nothing left but to
            // replace the destination. The box is answered after that, so the export surely ended
            // first.
            held = waitFor([&] { return step->model().commit_waiting(); });
            during = test::read_file(target);
            box->button(button)->click();
        });
        exportTo(target);
        ASSERT_TRUE(in(wait));
        window->machine->navigate(NavigateAction::Cancel);
        // navigate returns once the box is closed, so `held` and `during` are already set.
        EXPECT_TRUE(held);
        EXPECT_EQ(during, "ORIGINAL");
        if (button == QMessageBox::Yes) {
            ASSERT_TRUE(waitFor([&] { return in(edit); }));
            ASSERT_TRUE(waitFor([&] { return !window->machine->waiting; }));
            EXPECT_EQ(test::read_file(target), "ORIGINAL");
        } else {
            ASSERT_TRUE(finished()) << wait->logger->toPlainText().toStdString();
            // rfind with position 0 tests the start of the text: 0 means that the file begins with
            // #NEXUS, in place of ORIGINAL.
            EXPECT_EQ(test::read_file(target).rfind("#NEXUS", 0), 0u);
        }
        // Holds for both answers: no partial or temporary file may stay beside the destination.
        EXPECT_EQ(names(temp.path()), std::vector<std::string>{"run.nex"});
    }
}

TEST_F(ExportPages, AFailureShowsOnTheProgressPage) {
    const fs::path copy = temp.path() / "coi.fas";
    // The test appends to the file, so it works on a copy and leaves the shared test data as it
    // is.
    fs::copy_file(data("coi.fas").toStdString(), copy);
    toExport({QString::fromStdString(copy.string())});
    std::ofstream(copy, std::ios::app) << ">late\nACGT\n";  // changed after it was loaded
    // The box comes over the failure page, not over the waiting one.
    bool failShownFirst = false, stillBusy = true;
    BoxWatch box(QMessageBox::Ok, [&] {
        failShownFirst = in(step->states.at("fail")) && !window->footer->cancel->isEnabled();
        // A range of 0 to 0 is Qt's busy bar. `stillBusy` starts as true and `failShownFirst` as
        // false, so a box that never comes fails both checks.
        stillBusy = wait->progress->bar->minimum() == 0 && wait->progress->bar->maximum() == 0;
    });
    exportTo(temp.path() / "out");
    ASSERT_TRUE(waitFor([&] { return in(step->states.at("fail")); }));
    ASSERT_TRUE(waitFor([&] { return box.seen; }));
    EXPECT_TRUE(failShownFirst);
    EXPECT_FALSE(stillBusy);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text, "InputChanged");
    EXPECT_FALSE(box.informative.isEmpty());
    EXPECT_EQ(wait->progress->label->text(), "Export failed: InputChanged");
    EXPECT_EQ(window->header->labelDescription()->text(), "Export failed");
    EXPECT_FALSE(wait->progress->bar->isEnabled());
    EXPECT_TRUE(wait->logger->toPlainText().contains("InputChanged"));
    // Next stays closed after a failure; Back returns to the options page, as checked below.
    EXPECT_FALSE(window->footer->next->isEnabled());
    EXPECT_FALSE(fs::exists(temp.path() / "out.nex"));
    window->machine->navigate(NavigateAction::Back);
    EXPECT_TRUE(in(edit));
}

TEST_F(ExportPages, TheLastPageConfirmsAndShowsValidationOnlyWhenThereIsSome) {
    struct Case {
        std::size_t seqs, trees;
        bool report, record;
        const char* text;
    };
    // Covers singular and plural for both counts, and zero trees, which are left out of the
    // sentence. Report and record vary apart from each other, because either one is enough to show
    // the validation part.
    const Case cases[] = {
        {1, 0, false, false, "<b>Successfully exported 1 marker to \"out.nex\"</b>"},
        {2, 1, false, true, "<b>Successfully exported 2 markers and 1 tree to \"out.nex\"</b>"},
        {3, 2, true, false, "<b>Successfully exported 3 markers and 2 trees to \"out.nex\"</b>"},
    };
    for (const Case& c : cases) {
        ExportOutcome outcome;
        outcome.target = temp.path() / "out.nex";
        outcome.seqs = c.seqs;
        outcome.trees = c.trees;
        if (c.record) outcome.log.append(Record{RecordFlag::Info, "All fine", "", nullptr});
        if (c.report) {
            // A diagnoser that was given no data still yields a report, which is all that is
            // needed to make the reports show.
            Diagnoser diagnoser{DiagnoserParams{}};
            outcome.report = diagnoser.get_summary_report();
        }
        // Fills the page directly, with no export. The same page serves all cases, so each one
        // must also undo what the case before it left showing.
        done->showOutcome(outcome);
        EXPECT_EQ(done->confirmation->label->text(), c.text);
        EXPECT_EQ(done->validation->isHidden(), !c.report && !c.record);
        EXPECT_EQ(done->reports->isHidden(), !c.report);
    }
}

TEST_F(ExportPages, TheLastPageWarnsOnlyOfRecordsThatAreNotInformation) {
    // One uniform marker file: nothing to warn of. Then ragged markers padded
    // to one length: a warning, and its record in the list.
    for (const bool ragged : {false, true}) {
        SCOPED_TRACE(ragged);
        toExport({data(ragged ? "coi.fas" : "genes.nex")});
        bool warned = false;
        QString text, informative;
        // Kept as a plain pointer because just the pass without a warning has to remove it; in the
        // other pass the watch has caught its box.
        QTimer* watch = testing_modal::onNextModal<QMessageBox>([&](QMessageBox* box) {
            warned = true;
            text = box->text();
            informative = box->informativeText();
            box->accept();
        });
        exportTo(temp.path() / (ragged ? "ragged" : "uniform"));
        ASSERT_TRUE(finished());
        ASSERT_TRUE(step->model().outcome());
        // Decided from the outcome's own log, so the page's warning is held against the rule and
        // not against the input alone.
        const bool attention = needs_attention(step->model().outcome()->log);
        EXPECT_EQ(attention, ragged);
        if (attention) {
            ASSERT_TRUE(waitFor([&] { return warned; }, 5000));
            EXPECT_EQ(text, "We detected some possible problems with the data set.");
            EXPECT_EQ(informative, "Please click on the issued warnings for details.");
        } else {
            // The box would come on the next turn of the event loop.
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_FALSE(warned);
            // Left armed, it would catch the warning of the second pass in place of that pass's
            // own watch, and write to variables that no longer exist.
            delete watch;
        }
        // Holds in both passes: records that are mere information are listed too, without a
        // warning.
        EXPECT_FALSE(done->records->isHidden());

        // New clears every step and starts again on the Files page.
        window->machine->navigate(NavigateAction::New);
        ASSERT_TRUE(in(input));
        EXPECT_TRUE(model().files.data.files.empty());
        EXPECT_EQ(input->tree->topLevelItemCount(), 0);
        EXPECT_TRUE(done->validation->isHidden());
        // The second pass relies on this clean state: its file must be the only one loaded, and
        // the outcome it reads must be its own.
        EXPECT_FALSE(step->model().outcome());
    }
}

// A logout or shutdown (SIGTERM) during an export: the export stops, the
// destination stays as it was, nothing of the run is left, and the wizard
// ends its event loops. Last in this file: the ended loops stay ended for
// later modal boxes of this process.
TEST_F(ExportPages, TheEndOfTheSessionStopsTheExportCleanly) {
    const fs::path markers = temp.path() / "markers";
    fs::create_directories(markers);
    // 400 markers of 30 sequences with 2000 bases make 24 million bases, enough to keep the export
    // writing while the signal arrives. Each sequence repeats one base: for m = 1 and s = 2 the
    // index is 3, a run of T.
    for (int m = 0; m < 400; ++m) {
        std::ofstream out(markers / QStringLiteral("m%1.fas").arg(m).toStdString());
        for (int s = 0; s < 30; ++s) out << ">s" << s << "\n" << std::string(2000, "ACGT"[(m + s) % 4]) << "\n";
    }
    toExport({QString::fromStdString(markers.string())});
    edit->timestamp->setChecked(false);
    choose(FileScheme::InterNexus);
    const fs::path dest = temp.path() / "dest";
    fs::create_directories(dest);
    const fs::path target = dest / "run.nex";
    std::ofstream(target, std::ios::binary) << "ORIGINAL";
    // Must come before the signal is sent: by default SIGTERM would end the whole test process.
    quitOnSignals(*window);
    exportTo(target);
    ASSERT_TRUE(in(wait));
    // Waits until sequences are being written, so that the signal meets an export in progress and
    // not its preparation.
    ASSERT_TRUE(waitFor([&] { return wait->progress->label->text().startsWith("Exporting sequence"); }));
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    // The window hides first and the thread may end later, so the destination is read after both.
    ASSERT_TRUE(waitFor([&] { return !step->worker->isRunning(); }));
    EXPECT_EQ(test::read_file(target), "ORIGINAL");
    EXPECT_EQ(names(dest), std::vector<std::string>{"run.nex"});
}

}  // namespace
}  // namespace seqloom
