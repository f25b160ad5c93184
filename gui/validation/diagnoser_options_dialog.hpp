#pragma once
// The data-validation options of the export: four checks and the outlier
// method's IQR coefficient. OK saves them all, Cancel nothing.

#include <QDialog>

#include "library/diagnostics/diagnoser.hpp"

class QCheckBox;
class QLineEdit;

namespace seqloom {

class DiagnoserOptionsDialog : public QDialog {
    Q_OBJECT

public:
    DiagnoserOptionsDialog(DiagnoserParams& params, QWidget* parent = nullptr);

    QCheckBox* report;
    QCheckBox* disjoint;
    QCheckBox* foreign;
    QCheckBox* outliers;
    QLineEdit* iqr;

    // Shows the options held now.
    void load();
    // Saves the boxes and, when it is a number, the coefficient.
    void save();

private:
    DiagnoserParams& params_;
};

}  // namespace seqloom
