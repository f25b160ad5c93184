/*
 * Builds the form on which the user sets up an export, and writes each change straight into the
 * run's export choices. draw() fills the widgets from those choices and connects their signals
 * afterwards; from then on the handlers carry edits back. Scheme and compression are handled as a
 * pair, since one limits the other, and the parameter form on the right follows the writer that
 * the pair selects. Tree settings are shown or replaced by a note each time refreshTrees() runs,
 * at drawing and again on entry when the model asks for it.
 */
#include "gui/steps/export_options.hpp"

#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/widgets/frame.hpp"
#include "gui/step_state_machine.hpp"
#include "gui/steps/export.hpp"
#include "gui/tree_options_dialog.hpp"
#include "gui/validation/diagnoser_options_dialog.hpp"
#include "library/writers/file_scheme.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom {

namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const FileCompression kCompressions[] = {FileCompression::Uncompressed, FileCompression::ZipArchive};

}  // namespace

StepExportEdit::StepExportEdit(StepExport* step) : StepTriStateEdit(step), step_(step) {
    description = QStringLiteral("Configure output");
}

ExportStep& StepExportEdit::model() const { return step_->model(); }

// The page is made without a parent and handed to the caller. Initial values are set before any
// signal is connected, so filling the widgets writes nothing back to the model.
QWidget* StepExportEdit::draw() {
    ExportChoices& choices = model().run.exporter;
    auto* page = new QWidget;

    auto* intro = new QLabel(QStringLiteral("Export using the desired file format. Hover options for more information."));
    intro->setWordWrap(true);

    const QString schemeTip = QStringLiteral(
        "Select one of the available sequence file formats.\nSome options may only be available for certain formats.");
    auto* schemeLabel = new QLabel(QStringLiteral("Output file format:"));
    schemeLabel->setToolTip(schemeTip);
    scheme = new QComboBox;
    scheme->setToolTip(schemeTip);
    // Every entry carries its enum value as item data. Selection goes through findData(), so the
    // order of the list may change freely; a value that is not listed gives -1 and leaves the box
    // with no selection.
    for (FileScheme s : file_schemes()) scheme->addItem(text(label(s)), static_cast<int>(s));
    scheme->setCurrentIndex(scheme->findData(static_cast<int>(choices.scheme())));

    const QString compressionTip = QStringLiteral(
        "If a compression type is selected, all output files\nwill be contained in a single archive of that type.");
    auto* compressionLabel = new QLabel(QStringLiteral("File compression:"));
    compressionLabel->setToolTip(compressionTip);
    compression = new QComboBox;
    compression->setToolTip(compressionTip);
    for (FileCompression c : kCompressions) compression->addItem(text(label(c)), static_cast<int>(c));
    compression->setCurrentIndex(compression->findData(static_cast<int>(choices.compression())));

    timestamp = new QCheckBox(QStringLiteral("Append timestamp to filename."));
    timestamp->setToolTip(QStringLiteral("The timestamp follows ISO 8601 in local time."));
    timestamp->setChecked(choices.timestamp);

    validation = new QPushButton(QStringLiteral("Data Validation Options"));
    validation->setToolTip(QStringLiteral("Select between a series of diagnostic optionsfor data validation."));
    validation->setMaximumWidth(200);
    // In a dialog a push button could otherwise take the Enter key as a click.
    validation->setAutoDefault(false);

    auto* format = new QGridLayout;
    format->setContentsMargins(0, 0, 0, 0);
    format->setHorizontalSpacing(12);
    format->setVerticalSpacing(8);
    format->addWidget(schemeLabel, 0, 0);
    format->addWidget(scheme, 0, 1);
    format->addWidget(compressionLabel, 1, 0);
    format->addWidget(compression, 1, 1);
    format->addWidget(timestamp, 2, 0, 1, 2);
    format->addWidget(validation, 3, 0, 1, 2);
    format->setColumnStretch(1, 1);

    auto* treesIntro = new QLabel(QStringLiteral("You may additionally calculate phylogenetic trees using FastTree."));
    treesIntro->setWordWrap(true);
    treeNote = new QLabel(QStringLiteral("↪ Only available if all sequences are aligned / of uniform length."));
    treeNote->setWordWrap(true);
    const QString treeTip = QStringLiteral("Requires that all genes are aligned (eg. with MAFFT).");
    treeConcat = new QCheckBox(QStringLiteral("Calculate tree for the concatenated alignment."));
    treeConcat->setToolTip(treeTip);
    treeAll = new QCheckBox(QStringLiteral("Calculate trees for each single-gene alignment."));
    treeAll->setToolTip(treeTip);
    treeOptions = new QPushButton(QStringLiteral("FastTree Options"));
    treeOptions->setMaximumWidth(200);
    treeOptions->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 8, 0);
    left->setSpacing(12);
    left->addWidget(intro);
    left->addLayout(format);
    left->addSpacing(12);
    left->addWidget(treesIntro);
    left->addWidget(treeNote);
    left->addWidget(treeConcat);
    left->addWidget(treeAll);
    left->addWidget(treeOptions);
    left->addStretch(1);

    writerView = new params::PlainView;
    if (QLayout* fields = writerView->layout()) {
        fields->setSpacing(16);
        fields->setContentsMargins(8, 16, 0, 0);
    }
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(writerView);
    right->addStretch(1);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->addLayout(left, 0, 0);
    grid->addWidget(new VLineSeparator, 0, 1);
    grid->addLayout(right, 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // Both boxes share one handler, because it reads the two of them together whichever has
    // changed.
    connect(scheme, &QComboBox::currentIndexChanged, this, &StepExportEdit::handleScheme);
    connect(compression, &QComboBox::currentIndexChanged, this, &StepExportEdit::handleScheme);
    connect(timestamp, &QCheckBox::toggled, this, [this](bool on) { model().run.exporter.timestamp = on; });
    connect(validation, &QPushButton::clicked, this, &StepExportEdit::openValidationOptions);
    // The model is written first: trees() must already see the new tick when it decides whether
    // the FastTree button is enabled.
    connect(treeConcat, &QCheckBox::toggled, this, [this](bool on) {
        model().run.exporter.phylo_do_concat = on;
        treeOptions->setEnabled(model().run.exporter.trees());
    });
    connect(treeAll, &QCheckBox::toggled, this, [this](bool on) {
        model().run.exporter.phylo_do_all = on;
        treeOptions->setEnabled(model().run.exporter.trees());
    });
    connect(treeOptions, &QPushButton::clicked, this, &StepExportEdit::openTreeOptions);

    // handleScheme() has not run for the initial values, so the compression box is enabled or
    // disabled here.
    compression->setEnabled(compression_allowed(choices.scheme()));
    refreshWriter();
    // Runs once the layouts are on the page and the boxes have it as their parent. Made visible
    // without a parent, they would open as windows of their own.
    refreshTrees();
    return page;
}

// Keeps the pair valid before the model sees it. Say ZipArchive is selected and the user picks a
// scheme that allows no compression: the box falls back to Uncompressed, is disabled, and choose()
// receives the new scheme with Uncompressed. Going back to the earlier scheme enables the box
// again but does not bring ZipArchive back.
void StepExportEdit::handleScheme() {
    const auto chosen = static_cast<FileScheme>(scheme->currentData().toInt());
    if (!compression_allowed(chosen)) {
        // Without the blocker the reset would call this handler again from within itself, and
        // choose() would run twice for one change.
        const QSignalBlocker quiet(compression);
        compression->setCurrentIndex(compression->findData(static_cast<int>(FileCompression::Uncompressed)));
    }
    compression->setEnabled(compression_allowed(chosen));
    model().run.exporter.choose(chosen, static_cast<FileCompression>(compression->currentData().toInt()));
    refreshWriter();
}

// Compares the writer's address with the one last shown, so a change that keeps the writer keeps
// the form too. For another writer the view gets its new model before the old one is let go, and
// deleteLater() puts the deletion off until control is back in the event loop.
void StepExportEdit::refreshWriter() {
    FileWriter& writer = model().run.exporter.writer();
    if (&writer == shownWriter_) return;
    shownWriter_ = &writer;
    params::Model* old = writerModel;
    writerModel = new params::Model(writer.params(), this);
    writerView->setModel(writerModel);
    if (old) old->deleteLater();
}

void StepExportEdit::refreshTrees() {
    const bool available = model().phylo_available();
    const ExportChoices& choices = model().run.exporter;
    treeNote->setVisible(!available);
    for (QWidget* w : {static_cast<QWidget*>(treeConcat), static_cast<QWidget*>(treeAll),
                       static_cast<QWidget*>(treeOptions)})
        w->setVisible(available);
    {
        // The ticks come from the model here, so the toggled handlers must not write them back. As
        // those handlers also set the state of the FastTree button, it is set by hand below.
        const QSignalBlocker quietConcat(treeConcat);
        const QSignalBlocker quietAll(treeAll);
        treeConcat->setChecked(choices.phylo_do_concat);
        treeAll->setChecked(choices.phylo_do_all);
    }
    treeOptions->setEnabled(choices.trees());
}

// exec() returns when the dialog is closed, so the dialog can live on the stack.
void StepExportEdit::openValidationOptions() {
    DiagnoserOptionsDialog dialog(*model().run.exporter.validation, widget->window());
    dialog.exec();
}

void StepExportEdit::openTreeOptions() {
    TreeOptionsDialog dialog(model().run.exporter.phylo_params, widget->window());
    dialog.exec();
}

void StepExportEdit::onEntry(QEvent* event) {
    StepTriStateEdit::onEntry(event);
    // Set after the base class's entry, so that this label is the one that stays.
    footer()->next->setText(QStringLiteral("&Export"));
    // When enter() reports false, the tree widgets are left as they are.
    if (model().enter()) refreshTrees();
}

}  // namespace seqloom
