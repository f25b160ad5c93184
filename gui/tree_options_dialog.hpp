#pragma once
// The FastTree options of the export in a dialog: the tree-options form over
// the run's parameters, "Reset" back to the defaults and "OK". Edits take
// effect as they are made; there is nothing to cancel.

#include <memory>

#include <QDialog>

#include "common/widgets/param_model.hpp"
#include "gui/tree_options_view.hpp"

class QPushButton;

namespace seqloom {

class TreeOptionsDialog : public QDialog {
    Q_OBJECT

public:
    TreeOptionsDialog(std::shared_ptr<Group> params, QWidget* parent = nullptr);

    params::Model* model() const { return model_; }
    CustomView* view() const { return view_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* okButton() const { return ok_; }

private:
    params::Model* model_;
    CustomView* view_;
    QPushButton* reset_;
    QPushButton* ok_;
};

}  // namespace seqloom
