#pragma once
// The Export step's options page: output format and compression, the time
// stamp box, the validation options, the FastTree trees when the markers allow
// them, and the chosen writer's parameters on the right.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "common/widgets/param_model.hpp"
#include "common/widgets/param_view.hpp"
#include "gui/step_tri_state.hpp"

namespace seqloom {

class ExportStep;
class StepExport;

class StepExportEdit : public StepTriStateEdit {
    Q_OBJECT

public:
    explicit StepExportEdit(StepExport* step);

    QWidget* draw() override;

    // Binds the scheme and compression chosen to the model; the compression
    // list opens for directory schemes only.
    void handleScheme();
    void openValidationOptions();
    void openTreeOptions();
    // Shows the tree boxes or the note, as the markers allow.
    void refreshTrees();

    QComboBox* scheme = nullptr;
    QComboBox* compression = nullptr;
    QCheckBox* timestamp = nullptr;
    QPushButton* validation = nullptr;
    QLabel* treeNote = nullptr;
    QCheckBox* treeConcat = nullptr;
    QCheckBox* treeAll = nullptr;
    QPushButton* treeOptions = nullptr;
    params::PlainView* writerView = nullptr;
    params::Model* writerModel = nullptr;

protected:
    void onEntry(QEvent* event) override;

private:
    ExportStep& model() const;
    // A new form when the writer is a new one.
    void refreshWriter();

    StepExport* step_;
    const void* shownWriter_ = nullptr;
};

}  // namespace seqloom
