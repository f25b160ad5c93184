/*
 * Checks the validation widgets against the report files that the command-line tool writes for the
 * same inputs. A shared set-up runs the tool once in a child process and then exports again in
 * this process, which leaves a filled Diagnoser behind. The fixture tests feed its summary report
 * and record log to the widgets and compare what is shown or saved with the tool's files. The
 * other tests need no export and build small records, groups and options by hand for the edge
 * cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/temp_dir.hpp"
#include "gui/validation/diagnoser_options_dialog.hpp"
#include "gui/validation/record_dialog.hpp"
#include "gui/validation/record_log_view.hpp"
#include "gui/validation/record_views.hpp"
#include "gui/validation/summary_report_view.hpp"
#include "pipeline/run_model.hpp"
#include "support/files.hpp"
#include "../common/widgets/modal.hpp"
#include "../common/wait.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;
using testing_modal::onNextModal;

// The totals name the output and the time of each export; the rest must match.
std::string withoutOutputLines(const std::string& text) {
    // The tab in each prefix makes it match the whole label, not a longer one that begins the same
    // way. Kept lines get a newline each, so both texts end alike.
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("Output filename\t", 0) != 0 && line.rfind("Output timestamp\t", 0) != 0) out += line + "\n";
    return out;
}

// One small export validated twice: by seqloom-cli export --report, and in
// this process through the run model, whose Diagnoser the views are fed.
class ValidationViews : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The two exports must agree in inputs, scheme
    // and the outliers option, or the comparisons below would differ for reasons that have nothing
    // to do with the views.
    static void SetUpTestSuite() {
        temp = new TempDir("seqloom_views_test_");
        const fs::path data = fs::path(SEQLOOM_TEST_DATA) / "pipeline";
        inputs = {data / "coi.fas", data / "genes.nex", data / "markers.tsv"};
        fs::create_directories(temp->path() / "cli");
        QStringList args = {"export", "-o", QString::fromStdString((temp->path() / "cli" / "out.nex").string()),
                            "--scheme", "InterNexus", "--report",
                            QString::fromStdString((temp->path() / "cli_reports").string()), "--outliers", "--quiet"};
        for (const auto& p : inputs) args << QString::fromStdString(p.string());
        QProcess cli;
        cli.start(QStringLiteral(SEQLOOM_CLI), args);
        // Waits up to two minutes; false also covers a program that could not be started.
        ASSERT_TRUE(cli.waitForFinished(120000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

        fs::create_directories(temp->path() / "gui");
        RunModel model;
        model.exporter.choose(FileScheme::InterNexus, FileCompression::Uncompressed);
        diagnoser = new Diagnoser(DiagnoserParams{.outliers = true});
        // Set by hand before the export. Both runs write an out.nex, each in its own folder, so
        // the report names beginning with out_ agree; folder and time differ, which is why
        // withoutOutputLines is needed.
        diagnoser->scheme = model.exporter.scheme();
        diagnoser->timestamp = "20211203T153012";
        diagnoser->filename = temp->path() / "gui" / "out.nex";
        ExportRun run;
        // The export fills the diagnoser through the pointer. The model and the run end with this
        // function, while the diagnoser stays for the tests.
        model.export_unscanned(inputs, *diagnoser->filename, run, diagnoser);
    }
    static void TearDownTestSuite() {
        delete diagnoser;
        delete temp;
    }

    // GoogleTest makes a new fixture object for each test, so what the tests share has to be
    // static.
    static inline TempDir* temp = nullptr;
    static inline Diagnoser* diagnoser = nullptr;
    static inline std::vector<fs::path> inputs;
};

TEST_F(ValidationViews, SummaryLinksGiveTheirRecords) {
    SummaryReportView view;
    EXPECT_TRUE(view.isHidden());
    view.setReport(diagnoser->get_summary_report());
    EXPECT_FALSE(view.isHidden());
    QSignalSpy clicked(&view, &SummaryReportView::link_clicked);
    const std::pair<const char*, const char*> links[] = {{"total", "out_summary_total.tsv"},
                                                         {"by_input", "out_summary_per_input_file.tsv"},
                                                         {"by_taxon", "out_summary_per_sample.tsv"},
                                                         {"by_gene", "out_summary_per_marker.tsv"}};
    for (const auto& [key, file] : links) {
        SummaryReportLabel* label = view.link(key);
        ASSERT_NE(label, nullptr) << key;
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_EQ(clicked.count(), 1) << key;
        // Taking the signal out empties the spy, so the expected count is 1 in each round.
        const Record record = clicked.takeFirst()[0].value<Record>();
        EXPECT_EQ(record.type, RecordFlag::Void);
        ASSERT_TRUE(record.data);
        EXPECT_EQ(record.data->export_name(), file);
    }
    QTest::mouseClick(view.link("total"), Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    view.setReport(std::nullopt);
    EXPECT_TRUE(view.isHidden());
    // The label can still be looked up without a report, but a click on it no longer sends a
    // record.
    QTest::mouseClick(view.link("total"), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
}

// The text of a tree model in the layout of the groups and outliers files.
std::string treeAsFile(QAbstractItemModel& model) {
    std::string out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex node = model.index(row, 0);
        out += node.data().toString().toStdString() + "\n-------------\n";
        for (int child = 0; child < model.rowCount(node); ++child)
            out += model.index(child, 0, node).data().toString().toStdString() + "\n";
        out += "\n";
    }
    return out;
}

TEST_F(ValidationViews, EachRecordShowsItsDataInTheViewOfItsKind) {
    const auto report = diagnoser->get_summary_report();
    ASSERT_TRUE(report);
    const fs::path cli = temp->path() / "cli_reports";

    // recordView is given no parent, so the unique_ptr deletes the widget. The casts give null for
    // another class, which is how the choice of view is checked.
    std::unique_ptr<QWidget> total(recordView(*report->find("total")->data));
    auto* totals = qobject_cast<TableView*>(total.get());
    ASSERT_NE(totals, nullptr);
    EXPECT_TRUE(totals->horizontalHeader()->isHidden());
    auto* series = totals->model();
    EXPECT_NE(qobject_cast<SeriesModel*>(series), nullptr);
    // A series keeps its labels in the vertical header and its values in column 0, so there are no
    // column titles to show.
    EXPECT_EQ(series->headerData(2, Qt::Vertical).toString(), "Output format");
    EXPECT_EQ(series->index(2, 0).data().toString(), "Interleaved Nexus");
    EXPECT_EQ(series->headerData(0, Qt::Horizontal), QVariant());

    // The per-marker table: one row per marker keyed by name, the columns of the file.
    std::unique_ptr<QWidget> genes(recordView(*report->find("by_gene")->data));
    auto* table = qobject_cast<TableView*>(genes.get())->model();
    std::istringstream file(test::read_file(cli / "out_summary_per_marker.tsv"));
    std::string header;
    std::getline(file, header);
    EXPECT_EQ(table->rowCount(), 6);
    // The marker names sit in the vertical header, so the title of that column is not among the
    // model's and is put in front by hand.
    std::string shownHeader = "gene name";
    for (int c = 0; c < table->columnCount(); ++c) shownHeader += "\t" + table->headerData(c, Qt::Horizontal).toString().toStdString();
    EXPECT_EQ(shownHeader, header);
    // Rows and file lines are read in step, so this checks their order too.
    for (int r = 0; r < table->rowCount(); ++r) {
        std::string line;
        std::getline(file, line);
        EXPECT_EQ(line.substr(0, line.find('\t')), table->headerData(r, Qt::Vertical).toString().toStdString());
    }
    // Fractions show two decimals where the file has one.
    const auto& data = static_cast<const RecordTable&>(*report->find("by_gene")->data).data();
    for (std::size_t c = 0; c < data.columns.size(); ++c)
        if (std::holds_alternative<double>(data.rows[0].values[c])) {
            const QString shown = table->index(0, static_cast<int>(c)).data().toString();
            // Counts from the point to the end: in 12.50 the size is 5 and the point is at 2,
            // which leaves 3, the point and two digits.
            EXPECT_EQ(shown.size() - shown.indexOf('.'), 3) << shown.toStdString();
        }

    // The outliers as a tree, all expanded, reading like the file.
    const RecordLog log = diagnoser->get_record_log();
    // Points into log, which has to live as long as the pointer is used.
    const Record* outliers = nullptr;
    for (const Record& r : log)
        if (r.data && r.data->export_name() == "out_outliers.txt") outliers = &r;
    ASSERT_NE(outliers, nullptr);
    std::unique_ptr<QWidget> tree(recordView(*outliers->data));
    auto* treeView = qobject_cast<TreeView*>(tree.get());
    ASSERT_NE(treeView, nullptr);
    EXPECT_TRUE(treeView->isHeaderHidden());
    EXPECT_TRUE(treeView->isExpanded(treeView->model()->index(0, 0)));
    EXPECT_EQ(treeAsFile(*treeView->model()), test::read_file(cli / "out_outliers.txt"));
}

TEST(RecordModels, GroupsPairsAndOutliersWithErrors) {
    RecordDisjoint groups(RecordDisjoint::Groups{{"a", "b"}, {"c"}});
    DisjointGroupsModel groupModel(groups.data());
    EXPECT_EQ(treeAsFile(groupModel), "Group 1\n-------------\na\nb\n\nGroup 2\n-------------\nc\n\n");

    ForeignPairsModel pairs({{"a", "c"}, {"b", "c"}});
    // Rows and columns count from 0 but their titles from 1: index(1, 1) is the second sample of
    // pair 2.
    EXPECT_EQ(pairs.rowCount(), 2);
    EXPECT_EQ(pairs.headerData(1, Qt::Horizontal).toString(), "Sample 2");
    EXPECT_EQ(pairs.headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(pairs.index(1, 1).data().toString(), "c");

    // Markers without outliers are left out; an error is the marker's only line.
    OutlierMap map = {{"m1", std::vector<std::string>{"s1", "s2"}},
                      {"m2", std::vector<std::string>{}},
                      {"m3", std::string("too few sequences")}};
    // A marker maps to either a list of samples or an error text. m2 has an empty list and gets no
    // row, so m3 moves up to row 1.
    OutliersModel outliers(map);
    EXPECT_EQ(treeAsFile(outliers), "m1\n-------------\ns1\ns2\n\nm3\n-------------\ntoo few sequences\n\n");
    EXPECT_EQ(outliers.rowCount(outliers.index(1, 0, outliers.index(0, 0))), 0);
    EXPECT_EQ(reportCellText(ReportValue(0.33333)), "0.33");
    EXPECT_EQ(reportCellText(ReportValue(std::int64_t{12})), "12");
    EXPECT_EQ(reportCellText(ReportValue()), "");
}

// The last two fields are the description, left empty, and the data, left null.
Record record(RecordFlag flag, std::string title) { return Record{flag, std::move(title), "", nullptr}; }

TEST(RecordLogView, ListsWarningsFirstAndClicksOnlyOnTitles) {
    RecordLog log;
    log.append(record(RecordFlag::Info, "first info"));
    log.append(record(RecordFlag::Warn, "first warning"));
    // A null record adds no row, so five calls make four rows.
    log.append(std::nullopt);
    log.append(record(RecordFlag::Info, "second info"));
    log.append(record(RecordFlag::Warn, "second warning with a long title"));
    RecordLogView view;
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    view.setLog(log);
    QStringList titles;
    // The whole Record is stored under UserRole; the display text checked below is a separate
    // string built from flag and title.
    for (int r = 0; r < view.model()->rowCount(); ++r)
        titles << QString::fromStdString(view.model()->index(r, 0).data(Qt::UserRole).value<Record>().title);
    EXPECT_EQ(titles, QStringList({"first warning", "second warning with a long title", "first info", "second info"}));
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), "Record(Warn: 'first warning')");
    EXPECT_EQ(view.model()->index(4, 0).data(), QVariant());

    const int rowHeight = view.fontMetrics().lineSpacing() + 12;
    EXPECT_EQ(view.sizeHint().height(), 4 * rowHeight);
    EXPECT_EQ(view.sizeHintForRow(0), rowHeight);
    // The extra 200 pixels leave empty room to the right of the titles, where the last miss below
    // is aimed.
    view.resize(view.sizeHint() + QSize(200, 0));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QSignalSpy clicked(&view, &RecordLogView::link_clicked);
    // The right edge of the first title's clickable part: a point at titleEnd still hits, one 5
    // pixels further does not.
    const int titleEnd = view.fontMetrics().horizontalAdvance("first warning") + 28;
    const int y = rowHeight / 2;
    struct Case {
        int x;
        int row;  // row of the title under the mouse, -1 for none
    };
    for (const Case c : {Case{10, -1}, Case{30, 0}, Case{titleEnd, 0}, Case{titleEnd + 5, -1}}) {
        QTest::mouseMove(view.viewport(), QPoint(c.x, y));
        // Hover is followed through events, so the test waits for the delegate to report the row
        // before it looks at the cursor.
        WAIT_EQ(view.delegate()->hoveredRow(), c.row);
        EXPECT_EQ(view.cursor().shape(), c.row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.x;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(c.x, y));
        EXPECT_EQ(clicked.count(), c.row >= 0 ? 1 : 0) << c.x;
        if (!clicked.isEmpty()) {
            EXPECT_EQ(clicked.takeFirst()[0].value<Record>().title, "first warning");
        }
    }
    // The second row's longer title reaches further.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(titleEnd + 5, rowHeight + y));
    // The same x missed in the first row, so the clickable width has to be worked out from each
    // row's own title.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst()[0].value<Record>().title, "second warning with a long title");
}

TEST_F(ValidationViews, RecordDialogSavesTheReportFilesAsTheCommandLineDoes) {
    QWidget window;
    window.setWindowTitle("Seqloom");
    const fs::path saved = temp->path() / "saved";
    fs::create_directories(saved);
    std::vector<Record> records;
    const auto report = diagnoser->get_summary_report();
    for (const auto& [key, r] : report->records) records.push_back(r);
    for (const Record& r : diagnoser->get_record_log())
        if (r.data) records.push_back(r);
    ASSERT_EQ(records.size(), 6u);  // four summaries, padding, outliers
    for (const Record& r : records) {
        const std::string name = r.data->export_name();
        SCOPED_TRACE(name);
        auto* dialog = new RecordDialog(r, &window);
        QSignalSpy finished(dialog, &QDialog::finished);
        EXPECT_EQ(dialog->windowTitle(), "Seqloom");
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // With the focus on OK, Enter closes the dialog instead of starting a save.
        EXPECT_EQ(dialog->focusWidget(), dialog->okButton());
        EXPECT_TRUE(dialog->saveButton()->isVisible());
        ASSERT_NE(qobject_cast<QAbstractItemView*>(dialog->dataView()), nullptr);

        // Cancelled: nothing written, the dialog stays.
        QString dialogTitle, start;
        // Has to be set before the click: the file dialog runs inside click(), which returns only
        // after it has ended. The captured title and path can therefore be read right after it.
        onNextModal<QFileDialog>([&](QFileDialog* files) {
            dialogTitle = files->windowTitle();
            start = files->selectedFiles().value(0);
            files->reject();
        });
        dialog->saveButton()->click();
        EXPECT_EQ(dialogTitle.toStdString(), r.title + " - Save");
        EXPECT_EQ(start.toStdString(), (fs::current_path() / name).string());
        EXPECT_TRUE(finished.isEmpty());

        const QString target = QString::fromStdString((saved / name).string());
        onNextModal<QFileDialog>([&](QFileDialog* files) {
            files->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
            // still runs the file dialog's own.
            static_cast<QDialog*>(files)->accept();
        });
        dialog->saveButton()->click();
        // A save that works closes the record dialog, once; the spy has been counting since before
        // the cancelled try.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
        const std::string expected = test::read_file(temp->path() / "cli_reports" / name);
        ASSERT_FALSE(expected.empty());
        // The total summary is the one that names output and time; the others have to match to the
        // byte.
        if (name == "out_summary_total.tsv") {
            EXPECT_EQ(withoutOutputLines(test::read_file(saved / name)), withoutOutputLines(expected));
        } else {
            EXPECT_EQ(test::read_file(saved / name), expected);
        }
    }
    // Readable like any new file, not private like a temporary one.
    EXPECT_NE(fs::status(saved / "out_outliers.txt").permissions() & fs::perms::others_read, fs::perms::none);
    // Only the saved files are there: no half-written copies left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), fs::directory_iterator()), 6);
}

TEST(RecordDialog, WithoutDataOrDescriptionAndAFailedSave) {
    QWidget window;
    auto* plain = new RecordDialog(record(RecordFlag::Info, "All good"), &window);
    plain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plain));
    // Checked after show(), since a child of a hidden window is not visible either way.
    EXPECT_FALSE(plain->saveButton()->isVisible());
    EXPECT_EQ(qobject_cast<QAbstractItemView*>(plain->dataView()), nullptr);
    for (auto* label : plain->findChildren<QLabel*>()) {
        if (label->textFormat() == Qt::RichText) {
            EXPECT_FALSE(label->isVisible());
        }
    }
    plain->okButton()->click();

    // A folder that does not exist: the error is shown, the dialog stays open.
    TempDir temp("seqloom_views_test_");
    Record pairs{RecordFlag::Warn, "Pairs", "Some <a href='https://example.org'>pairs</a>.",
                 std::make_shared<RecordForeign>(RecordForeign::Pairs{{"a", "b"}})};
    auto* dialog = new RecordDialog(pairs, &window);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    const QString target = QString::fromStdString((temp.path() / "missing" / "pairs.txt").string());
    QString error;
    onNextModal<QFileDialog>([&](QFileDialog* files) {
        // Keeps the file dialog's own overwrite question from being taken for the error box.
        files->setOption(QFileDialog::DontConfirmOverwrite);
        files->selectFile(target);
        // Set before accept(), because the error box opens while the outer click() is still
        // running and waits there to be closed.
        onNextModal<QMessageBox>([&](QMessageBox* box) {
            error = box->text();
            box->accept();
        });
        static_cast<QDialog*>(files)->accept();
    });
    dialog->saveButton()->click();
    EXPECT_EQ(error, "IOError");
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(fs::exists(temp.path() / "missing"));
    // The failed save left the dialog open. Deleting it also takes it off the window's children,
    // so it is not deleted twice.
    delete dialog;
}

TEST(DiagnoserOptionsDialog, OkSavesEverythingCancelNothing) {
    DiagnoserParams params;
    {
        DiagnoserOptionsDialog dialog(params);
        EXPECT_TRUE(dialog.report->isChecked());
        EXPECT_FALSE(dialog.outliers->isChecked());
        EXPECT_EQ(dialog.iqr->text(), "20.0");
        EXPECT_FALSE(dialog.iqr->isEnabled());
        dialog.outliers->click();
        EXPECT_TRUE(dialog.iqr->isEnabled());
        // disjoint starts ticked, so this click clears it; after the cancel params still holds
        // true.
        dialog.disjoint->click();
        dialog.iqr->setText("3.5");
        dialog.reject();
    }
    EXPECT_FALSE(params.outliers);
    EXPECT_TRUE(params.disjoint);
    EXPECT_EQ(params.iqr, 20.0);
    struct Case {
        const char* text;
        double iqr;
    };
    // params is carried from case to case, so the order matters: the first stores 3.5, the empty
    // text and the lone point are no numbers and leave it, and 0 is a number and is stored.
    for (const Case c : {Case{"3.5", 3.5}, Case{"", 3.5}, Case{".", 3.5}, Case{"0", 0.0}}) {
        DiagnoserOptionsDialog dialog(params);
        // setChecked rather than click: from the second case on the box starts ticked, and a click
        // would clear it.
        dialog.outliers->setChecked(true);
        dialog.foreign->setChecked(false);
        dialog.iqr->setText(c.text);
        QPushButton* ok = nullptr;
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "OK") ok = b;
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(params.outliers);
        EXPECT_FALSE(params.foreign);
        EXPECT_EQ(params.iqr, c.iqr) << c.text;
    }
    // Negative numbers cannot be typed.
    DiagnoserOptionsDialog dialog(params);
    dialog.iqr->clear();
    // Typed key by key, because setText does not go through a line edit's validator while keys do.
    // The minus is refused and the 2 stays.
    QTest::keyClicks(dialog.iqr, "-2");
    EXPECT_EQ(dialog.iqr->text(), "2");
}

}  // namespace
}  // namespace seqloom
