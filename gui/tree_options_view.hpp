#pragma once
// The FastTree options form: the parameter form over the tree options, with
// the alignment type as radio buttons and a model list that offers only the
// models of the chosen alignment type.

#include "common/widgets/param_view.hpp"

namespace seqloom {

// The ML model list: JC and GTR for nucleotides (ncodes 4), JTT, WAG and LG
// for proteins (20); refilled when the alignment type changes, and a model
// the type does not offer is replaced by the type's first.
class ModelListWidget : public params::ListWidget {
    Q_OBJECT

public:
    ModelListWidget(const QModelIndex& index, Field& field, params::FormCore* form);
    void refreshData() override;

private:
    void refill();
    const Field* ncodes_ = nullptr;
};

class CustomView : public params::View {
    Q_OBJECT

public:
    explicit CustomView(params::Model* model = nullptr, bool reset = true, QWidget* parent = nullptr);
    void setModel(params::Model* model);
};

}  // namespace seqloom
