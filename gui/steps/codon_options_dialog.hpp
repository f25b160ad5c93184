#pragma once
// The Codons step's options for the selected markers: whether they are subset
// by codon position, and with which genetic code, reading frame and codon-set
// names. It shows and returns workflow::CodonOptions; the rules that fill it
// from the rows and apply it to them live in the run model.

#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "library/workflow/codon_choices.hpp"

namespace seqloom {

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(const workflow::CodonOptions& options, QWidget* parent = nullptr);

    // What the fields hold now; an empty name stays empty (the model reads it
    // as the default of its position).
    workflow::CodonOptions options() const;

    QCheckBox* split = nullptr;
    QLineEdit* marker = nullptr;
    QComboBox* code = nullptr;
    QComboBox* frame = nullptr;
    std::array<QLineEdit*, 3> names{};
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;

private:
    workflow::CodonOptions shown_;
};

}  // namespace seqloom
