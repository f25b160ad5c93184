/*
 * Edits a copy of a marker's codon options in a modal dialog. The constructor fills the widgets
 * from the options passed in and keeps them in shown_; after the dialog is accepted, the caller
 * reads the outcome with options(), which lays the widgets' values over that copy. Nothing is
 * written back to the caller's object, so cancelling needs no undo.
 */
#include "gui/steps/codon_options_dialog.hpp"

#include <algorithm>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace seqloom {

OptionsDialog::OptionsDialog(const workflow::CodonOptions& options, QWidget* parent)
    : QDialog(parent), shown_(options) {
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setModal(true);

    split = new QCheckBox(QStringLiteral(" Subset codon positions for all selected markers."), this);

    marker = new QLineEdit(QString::fromStdString(options.marker), this);
    marker->setReadOnly(true);

    code = new QComboBox(this);
    code->setMaximumWidth(240);
    for (const workflow::GeneticCodeEntry& entry : workflow::genetic_code_entries())
        code->addItem(QString::fromStdString(entry.text), entry.id);
    // A code that is not listed shows the first entry.
    code->setCurrentIndex(std::max(0, code->findData(options.code)));

    frame = new QComboBox(this);
    for (ReadingFrame f : workflow::reading_frame_entries())
        frame->addItem(QString::fromStdString(to_string(f)), to_int(f));
    // An unlisted frame gives -1 from findData(), which max() turns into 0, the first entry.
    frame->setCurrentIndex(std::max(0, frame->findData(to_int(options.frame))));

    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = new QLineEdit(QString::fromStdString(options.names[i]), this);

    // One container holds the rows so that a single call enables or disables them together; the
    // check box stays outside it and remains usable.
    auto* fields = new QWidget(this);
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addRow(QStringLiteral("Marker Name:"), marker);
    form->addRow(QStringLiteral("Genetic Code:"), code);
    form->addRow(QStringLiteral("Reading Frame:"), frame);
    form->addRow(QStringLiteral("1st Codon:"), names[0]);
    form->addRow(QStringLiteral("2nd Codon:"), names[1]);
    form->addRow(QStringLiteral("3rd Codon:"), names[2]);
    connect(split, &QCheckBox::toggled, fields, &QWidget::setEnabled);
    split->setChecked(options.split);
    // Needed besides the connection: a new check box is unchecked, so setChecked(false) changes
    // nothing and emits no toggled, which would leave the fields enabled.
    fields->setEnabled(options.split);

    auto* note = new QLabel(QStringLiteral("Double asterisks (**) are replaced by the marker name."), this);

    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok = new QPushButton(QStringLiteral("OK"), this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take over Enter from
    // OK.
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(split);
    layout->addSpacing(4);
    layout->addWidget(fields);
    layout->addSpacing(4);
    layout->addWidget(note);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Starts from shown_ so that whatever has no editable widget, such as the marker name, is kept.
// Disabled fields are read too, so their texts survive when the split is off.
workflow::CodonOptions OptionsDialog::options() const {
    workflow::CodonOptions o = shown_;
    o.split = split->isChecked();
    o.code = code->currentData().toInt();
    o.frame = reading_frame_from_int(frame->currentData().toInt());
    for (std::size_t i = 0; i < names.size(); ++i) o.names[i] = names[i]->text().toStdString();
    return o;
}

}  // namespace seqloom
