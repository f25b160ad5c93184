/*
 * Edits options that belong to the caller, held by reference, so they must outlive the dialog. The
 * constructor builds the widgets and then calls load, which copies the options into them. From
 * there the widgets hold the pending state until the OK button runs save and accepts; Cancel
 * rejects and leaves the options as they were. The outlier box also switches the coefficient field
 * and its label on and off.
 */
#include "gui/validation/diagnoser_options_dialog.hpp"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace seqloom {

DiagnoserOptionsDialog::DiagnoserOptionsDialog(DiagnoserParams& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setModal(true);

    auto box = [this](const char* text, const char* tip) {
        auto* b = new QCheckBox(QString::fromUtf8(text), this);
        b->setToolTip(QString::fromUtf8(tip));
        return b;
    };
    report = box("Produce summary report tables.",
                 "Produce summary tables per sample, marker and input file. \n"
                 "Also produces a short summary for the whole dataset.");
    disjoint = box("Detect disjoint sample groups.",
                   "List groups of samples, such that samples in different groups share no markers. \n"
                   "A warning will be issued if there are more than one such groups.");
    foreign = box("Detect non-overlapping samples.",
                  "Find pairs of samples that have no markers in common. \n"
                  "A warning will be issued if any exist.");
    outliers = box("Detect outlier sequences using SequenceBouncer.",
                   "List outlier samples using SequenceBouncer. \n"
                   "A warning will be issued if any exist.");
    const QString iqrTip = QStringLiteral("Coefficient multiplied by the interquartile range that helps \n"
                                          "define an outlier sequence (default is 1.0).");
    auto* iqrLabel = new QLabel(QStringLiteral(" ↪ IQR coefficient:   "), this);
    iqrLabel->setToolTip(iqrTip);
    iqr = new QLineEdit(this);
    iqr->setToolTip(iqrTip);
    auto* validator = new QDoubleValidator(0.0, 1e9, 6, iqr);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    iqr->setValidator(validator);
    // toggled fires only on a change of state. A new box is unchecked, so loading a false value
    // emits nothing, and the first enabled state has to be set directly, in load for the field and
    // below for the label.
    connect(outliers, &QCheckBox::toggled, iqr, &QWidget::setEnabled);
    connect(outliers, &QCheckBox::toggled, iqrLabel, &QWidget::setEnabled);

    auto* heading = new QLabel(QStringLiteral("Options for data validation: "), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* iqrRow = new QHBoxLayout;
    iqrRow->addWidget(iqrLabel);
    iqrRow->addWidget(iqr, 1);
    auto* footer = new QLabel(QStringLiteral("Hover fields for more details."), this);
    // Disabled only to draw the hint in the muted colour.
    footer->setEnabled(false);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    // The options are written before accept, so whoever reacts to the dialog's result already sees
    // the new values.
    connect(ok, &QPushButton::clicked, this, [this] {
        save();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(heading);
    layout->addSpacing(4);
    for (auto* b : {report, disjoint, foreign, outliers}) layout->addWidget(b);
    layout->addLayout(iqrRow);
    layout->addSpacing(8);
    layout->addWidget(footer);
    layout->addLayout(buttons);
    // Needs all five member widgets, so it comes after they are built.
    load();
    // The label is local to this constructor, so load cannot reach it.
    iqrLabel->setEnabled(outliers->isChecked());
    // Ties the dialog to its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DiagnoserOptionsDialog::load() {
    report->setChecked(params_.report);
    disjoint->setChecked(params_.disjoint);
    foreign->setChecked(params_.foreign);
    outliers->setChecked(params_.outliers);
    // QString::number writes a point whatever the system locale, as the validator expects.
    iqr->setText(QString::number(params_.iqr, 'f', 1));
    iqr->setEnabled(params_.outliers);
}

void DiagnoserOptionsDialog::save() {
    params_.report = report->isChecked();
    params_.disjoint = disjoint->isChecked();
    params_.foreign = foreign->isChecked();
    params_.outliers = outliers->isChecked();
    // Text that is not a number, such as an empty field, clears ok and the former coefficient
    // stays, while the four flags above are saved all the same. Zero is accepted.
    bool ok = false;
    const double value = iqr->text().toDouble(&ok);
    if (ok && value >= 0) params_.iqr = value;
}

}  // namespace seqloom
