#pragma once
// Forms generated from parameter trees: one editor per field, chosen by the
// field's kind, writing through the params::Model so that the field's own
// checks decide. A refused value is reported and the editor shows the old one.

#include <functional>
#include <map>
#include <memory>

#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "common/widgets/param_model.hpp"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace seqloom::params {

class FieldWidget;
class FormCore;

// Makes the editor of one field: (index, field, form).
using EditorFactory = std::function<FieldWidget*(const QModelIndex&, Field&, FormCore*)>;

// What View and PlainView share: the model, the custom editors, the edit
// handler and the per-row change signal that the editors listen to.
class FormCore : public QObject {
    Q_OBJECT

public:
    explicit FormCore(QWidget* form);

    QWidget* form() const { return form_; }
    Model* model() const { return model_; }
    void setModel(Model* model);
    // The editor chosen for a field: a registered one, a list, a check box or an entry.
    FieldWidget* makeEditor(const QModelIndex& index, int depth) const;
    void setCustom(const Field* field, EditorFactory factory) { custom_[field] = std::move(factory); }
    // The edit handler: the model takes the value or the sender shows the
    // warning and its old value again.
    void edit(FieldWidget* editor, const QModelIndex& index, const QVariant& value);
    // Whether the last edit was refused (its warning shown).
    bool lastEditRefused() const { return refused_; }

signals:
    void dataChanged(const QModelIndex& index);
    void modelReset();

private:
    void onModelDataChanged(const QModelIndex& first, const QModelIndex& last);

    QWidget* form_;
    QPointer<Model> model_;
    QMetaObject::Connection connection_;
    std::map<const Field*, EditorFactory> custom_;
    bool warning_ = false;  // edits that arrive while the warning is open are dropped
    bool refused_ = false;
};

// The base of the editors; the dynamic property "depth" is the nesting depth.
class FieldWidget : public QFrame {
    Q_OBJECT

public:
    FieldWidget(const QModelIndex& index, Field& field, FormCore* form);

    const QPersistentModelIndex& index() const { return index_; }
    Field& field() const { return field_; }
    FormCore* form() const { return form_; }
    // Shows the field's current value, without emitting.
    virtual void refreshData() = 0;

signals:
    void dataChanged(const QModelIndex& index, const QVariant& value);

protected:
    void emitValue(const QVariant& value) { emit dataChanged(index_, value); }

private:
    QPersistentModelIndex index_;
    Field& field_;
    FormCore* form_;
};

// Label on the left, input in a column 120 px wide at the right edge, so the
// inputs of a form line up.
class FieldLayout : public QLayout {
public:
    FieldLayout(QWidget* label, QWidget* input, QWidget* parent = nullptr);
    ~FieldLayout() override;

    static constexpr int InputWidth = 120;
    static constexpr int Gap = 6;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QLayoutItem* label_;
    QLayoutItem* input_;
};

class BoolWidget : public FieldWidget {
    Q_OBJECT

public:
    BoolWidget(const QModelIndex& index, Field& field, FormCore* form);
    void refreshData() override;
    QSize sizeHint() const override;
    QCheckBox* checkBox() const { return check_; }

private:
    QCheckBox* check_;
};

class EntryWidget : public FieldWidget {
    Q_OBJECT

public:
    EntryWidget(const QModelIndex& index, Field& field, FormCore* form);
    void refreshData() override;
    QLineEdit* lineEdit() const { return entry_; }

protected:
    // Return in the entry writes the value; a refused value keeps the key
    // from the dialog around, whose default button would close it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* entry_;
};

// A drop-down list that leaves the mouse wheel to the form around it.
class NoWheelComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class ListWidget : public FieldWidget {
    Q_OBJECT

public:
    ListWidget(const QModelIndex& index, Field& field, FormCore* form);
    void refreshData() override;
    QComboBox* comboBox() const { return combo_; }

protected:
    // Replaces the entries (text, value) without emitting.
    void fill(const std::vector<Choice>& entries);

private:
    QComboBox* combo_;
};

// One radio button per choice of the field's list.
class RadioWidget : public FieldWidget {
    Q_OBJECT

public:
    RadioWidget(const QModelIndex& index, Field& field, FormCore* form);
    void refreshData() override;
    QButtonGroup* buttons() const { return group_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QButtonGroup* group_;
};

// The full form: scrollable, nested groups, optional reset button.
class View : public QScrollArea {
    Q_OBJECT

public:
    explicit View(Model* model = nullptr, bool reset = true, QWidget* parent = nullptr);

    Model* model() const { return core_->model(); }
    void setModel(Model* model);
    void setRootIndex(const QModelIndex& index);
    void addCustomParamWidget(const Field& field, EditorFactory factory);
    template <class Editor>
    void addCustomParamWidget(const Field& field) {
        addCustomParamWidget(field, [](const QModelIndex& i, Field& f, FormCore* c) -> FieldWidget* {
            return new Editor(i, f, c);
        });
    }
    // The editor of a field, when it is shown.
    FieldWidget* editorOf(const Field& field) const;

signals:
    void dataChanged(const QModelIndex& index);

protected:
    virtual void build();

private:
    QWidget* buildIndex(const QModelIndex& index, int depth);

    FormCore* core_;
    QPersistentModelIndex root_;
    bool reset_;
};

// The plain form: the root's own fields only, no scrolling, no reset button.
class PlainView : public QWidget {
    Q_OBJECT

public:
    explicit PlainView(Model* model = nullptr, QWidget* parent = nullptr);

    Model* model() const { return core_->model(); }
    void setModel(Model* model);
    void setRootIndex(const QModelIndex& index);
    void addCustomParamWidget(const Field& field, EditorFactory factory);
    FieldWidget* editorOf(const Field& field) const;

signals:
    void dataChanged(const QModelIndex& index);

private:
    void build();

    FormCore* core_;
    QVBoxLayout* layout_;
    QPersistentModelIndex root_;
};

}  // namespace seqloom::params
