// Renders the widgets the steps are made of, each on a small page of its own,
// into PNG files: seqloom-gallery OUT_DIR. The validation views show the
// reports of a real export of the sample data.

#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/widgets/info_label.hpp"
#include "common/widgets/param_view.hpp"
#include "common/widgets/spinning_circle.hpp"
#include "common/widgets/theme.hpp"
#include "common/widgets/tree_widget.hpp"
#include "common/widgets/view_search_widget.hpp"
#include "core/temp_dir.hpp"
#include "engines/phylogeny_approximation.hpp"
#include "gui/tree_options_view.hpp"
#include "gui/validation/diagnoser_options_dialog.hpp"
#include "gui/validation/record_dialog.hpp"
#include "gui/validation/record_log_view.hpp"
#include "gui/validation/summary_report_view.hpp"
#include "pipeline/run_model.hpp"

namespace {

using namespace seqloom;

// Saves one widget as NAME.png in the output folder and prints the path. It waits until the window
// is really exposed, because layout and painting are not settled before that. False means the
// window did not appear or the file could not be written, and the callers stop at that point.
bool take(QWidget& page, const QDir& out, const QString& name) {
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) return false;
    // A focused line edit would be drawn with its focus frame and perhaps a blinking cursor, so
    // the picture could differ between runs.
    if (QWidget* focus = page.focusWidget(); focus && qobject_cast<QLineEdit*>(focus)) focus->clearFocus();
    QApplication::processEvents();
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!page.grab().save(path)) {
        std::fprintf(stderr, "seqloom-gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    page.hide();
    return true;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A writer's parameters as the Export page shows them, and a full form with groups.
bool paramsPage(const QDir& out) {
    auto root = Group::create("root");
    // Shortens the definitions below: each field is a key plus the options that matter for it, and
    // options not named keep their defaults.
    auto field = [](std::string key, FieldOptions o) { return std::make_shared<Field>(std::move(key), std::move(o)); };
    root->add(field("padding", {.label = "Padding", .doc = "Pad sequences to one length", .type = ValueType::Text,
                                .default_value = "-"}));
    root->add(field("line_width", {.label = "Line width", .type = ValueType::Int, .lower = 0, .default_value = 60}));
    root->add(field("justify", {.label = "Name justification", .type = ValueType::Text,
                                .list = {{"left", "Left"}, {"right", "Right"}}, .default_value = "left"}));
    root->add(field("explicit_missing", {.label = "Write missing data explicitly", .type = ValueType::Bool,
                                         .default_value = true}));
    // A group inside the root, so that the form has a nested section as well as plain fields.
    auto nested = Group::create("frames", {.label = "Reading frames"});
    nested->add(field("adjust_frames", {.label = "Adjust reading frames", .type = ValueType::Bool, .default_value = false}));
    nested->add(field("gc_ratio", {.label = "GC ratio", .type = ValueType::Float, .default_value = 0.5}));
    root->add(nested);
    // Both views below work on this one model. It is declared before the page so that it is
    // destroyed after the views that point to it.
    params::Model model(root);

    QWidget page;
    page.resize(760, 330);
    auto* layout = new QHBoxLayout(&page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->addWidget(heading(QStringLiteral("PlainView")));
    auto* plain = new params::PlainView(&model);
    left->addWidget(plain);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(heading(QStringLiteral("View")));
    auto* full = new params::View(&model);
    right->addWidget(full, 1);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    if (!take(page, out, QStringLiteral("widget_params"))) return false;

    // The second picture takes its parameters from the FastTree engine instead of made-up fields.
    // Here too the model is declared before the widget that uses it.
    auto tree = fasttree_params();
    params::Model treeModel(tree);
    QWidget options;
    options.resize(480, 560);
    auto* box = new QVBoxLayout(&options);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(new CustomView(&treeModel, false), 1);
    return take(options, out, QStringLiteral("widget_tree_options"));
}

// A row's data held as a plain map from field name to value. Reading an unknown field gives an
// invalid QVariant, and setting one adds it, after which has() reports it.
class Marker : public ItemObject {
public:
    Marker(QString name, int samples, int length, double missing, ItemSet files)
        : values{{"name", name}, {"samples", samples}, {"length", length}, {"missing", missing},
                 {"files", QVariant::fromValue(files)}} {}
    bool has(const QString& f) const override { return values.contains(f); }
    QVariant get(const QString& f) const override { return values.value(f); }
    void set(const QString& f, const QVariant& v) override { values.insert(f, v); }
    QHash<QString, QVariant> values;
};

// Fills a tree with invented markers, puts counters, a spinner and a search box above it, and
// takes the picture with a search applied. The figures are computed from the row number, so they
// are the same on each run.
bool itemsPage(const QDir& out) {
    QWidget page;
    page.resize(760, 380);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* tree = new TreeWidget;
    const QStringList fields = {"name", "samples", "length", "missing", "files"};
    tree->setColumnCount(5, 1);
    tree->setHeaderLabels({"Marker", "Samples", "Length", "Missing", "Files"});
    QList<QTreeWidgetItem*> items;
    const char* names[] = {"COI", "cytb", "16S", "18S", "ITS", "rag1", "H3", "28S", "EF1a", "wingless", "ND4",
                           "uce-1024", "uce-2048", "BUSCO-11"};
    int i = 0;
    for (const char* name : names) {
        ++i;
        ItemSet files;
        // Gives one to three files: row 1 gets two, row 2 gets three and row 3 gets one.
        for (int f = 0; f <= i % 3; ++f) files.insert(QString::number(f));
        // The remainders keep the figures varied but bounded: samples 10 to 199, length 300 to
        // 2699, missing 0 to 0.39. Row 1 gets 47 samples, length 1277 and 0.13 missing. The rows
        // are made without a tree and handed over together below.
        items << new ModelItem(static_cast<QTreeWidget*>(nullptr),
                               std::make_shared<Marker>(name, 10 + (i * 37) % 190, 300 + (i * 977) % 2400,
                                                        ((i * 13) % 40) / 100.0, files),
                               fields);
    }
    tree->addItems(items);
    // Column 2 is the length, so the longest marker comes first. Sizing the columns comes after
    // the rows are in, since it measures their contents.
    tree->sortByColumn(2, Qt::DescendingOrder);
    tree->resizeColumnsToContents();
    auto* search = new ViewSearchWidget(tree);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(new InfoLabel(QStringLiteral("Total markers"), tree->topLevelItemCount()));
    top->addWidget(new InfoLabel(QStringLiteral("Total samples"), 1234));
    top->addWidget(new InfoLabel(QStringLiteral("Marked for deletion")));
    auto* spin = new SpinningCircle;
    top->addWidget(spin);
    top->addStretch(1);
    top->addWidget(search);
    layout->addLayout(top);
    layout->addWidget(tree, 1);
    spin->start();
    // Read as a regular expression, this fits two of the fourteen names, uce-1024 and uce-2048.
    search->setText(QStringLiteral("^uce"));
    // The page is shown here already so that the search runs on a visible tree; the show() inside
    // take() then changes nothing.
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) return false;
    search->search();
    return take(page, out, QStringLiteral("widget_item_views"));
}

// Runs an export of three sample files with a diagnoser attached, then pictures its summary, its
// log, single records and the options dialog. The summary and the log are fetched after the
// export, which is what fills the diagnoser.
bool validationPages(const QDir& out, const QString& data) {
    namespace fs = std::filesystem;
    // Declared first so that the folder outlives the model and the diagnoser that work with files
    // in it.
    TempDir temp("seqloom_gallery_");
    const fs::path dir = data.toStdString();
    RunModel model;
    // The scheme has to be chosen before the diagnoser copies it from the exporter below.
    model.exporter.choose(FileScheme::InterNexus, FileCompression::Uncompressed);
    Diagnoser diagnoser(DiagnoserParams{.outliers = true});
    diagnoser.scheme = model.exporter.scheme();
    // A fixed text in place of the current time, so that anything showing it stays the same from
    // run to run.
    diagnoser.timestamp = "20211203T153012";
    diagnoser.filename = temp.path() / "sequences.nex";
    ExportRun run;
    model.export_unscanned({dir / "coi.fas", dir / "genes.nex", dir / "markers.tsv"}, *diagnoser.filename, run, &diagnoser);
    // The report names the target as the user would have chosen it.
    diagnoser.filename = "/home/user/phylogeny/sequences.nex";
    const auto report = diagnoser.get_summary_report();
    const RecordLog log = diagnoser.get_record_log();

    // Never shown itself: it is the parent of the dialogs below and carries the program's title.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Seqloom"));
    QWidget page;
    page.resize(560, 200);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(heading(QStringLiteral("Validation")));
    auto* summary = new SummaryReportView;
    summary->setReport(report);
    layout->addWidget(summary);
    auto* logView = new RecordLogView;
    logView->setLog(log);
    layout->addWidget(logView);
    layout->addStretch(1);
    if (!take(page, out, QStringLiteral("widget_validation"))) return false;

    // Each dialog is deleted as soon as its picture is taken, whether or not that worked, instead
    // of staying with the parent window until the end.
    auto dialogPage = [&](const Record& record, const QString& name, QSize size) {
        auto* dialog = new RecordDialog(record, &window);
        dialog->resize(size);
        const bool ok = take(*dialog, out, name);
        delete dialog;
        return ok;
    };
    // If the by_gene record carries no data, an empty record is shown in its place.
    if (!dialogPage(report->find("by_gene")->data ? *report->find("by_gene") : Record{}, "widget_record_table", {900, 420}))
        return false;
    if (!dialogPage(*report->find("total"), "widget_record_total", {560, 560})) return false;
    // Data is tested before its export name is asked for, so records without data are passed over.
    // Matching records share one file name, so the last one remains. Finding none is not a failure
    // and simply leaves that picture out.
    for (const Record& r : log)
        if (r.data && r.data->export_name().find("outliers") != std::string::npos &&
            !dialogPage(r, "widget_record_outliers", {560, 480}))
            return false;
    DiagnoserParams params;
    params.outliers = true;
    // Being declared after its parent window, the dialog is destroyed first, so the window does
    // not try to delete an object on the stack.
    DiagnoserOptionsDialog options(params, &window);
    return take(options, out, QStringLiteral("widget_diagnoser_options"));
}

}  // namespace

// Returns 2 for a wrong call, 1 when a page or the output folder fails, and 0 once all pictures
// are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seqloom-gallery OUT_DIR\n");
        return 2;
    }
    // Qt reads this when the application object is created, so it must be set before that. A
    // platform already chosen in the environment is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The theme's palette is derived from the application's current one, which is read after the
    // style has been set.
    QApplication::setPalette(theme::palette(QApplication::palette()));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath() also succeeds when the folder already exists, so a repeated run writes over the
    // earlier pictures.
    if (!QDir().mkpath(out.path())) return 1;
    try {
        // The pages run in this order and the first failure skips the rest, leaving the pictures
        // already written. The sample data folder is a string literal fixed when the program is
        // built.
        if (!paramsPage(out) || !itemsPage(out) || !validationPages(out, QStringLiteral(SEQLOOM_GALLERY_DATA))) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seqloom-gallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
