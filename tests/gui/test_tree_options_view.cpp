/*
 * Checks the tree options form together with the parameters and the params::Model behind it. An
 * edit in a widget ends up in its Field, and a change made through the model shows in the widgets.
 * The alignment type decides which model names are offered, and a number below its minimum is
 * refused with a warning. That box is modal, so its answer is prepared before the key press that
 * triggers it.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "engines/phylogeny_approximation.hpp"
#include "gui/tree_options_view.hpp"
#include "../common/widgets/modal.hpp"

namespace seqloom {
namespace {

QStringList entries(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

TEST(TreeOptionsView, ModelListFollowsTheAlignmentType) {
    auto params = fasttree_params();
    Field& ncodes = params->group("sequence").field("ncodes");
    Field& ml = params->group("model").field("ml_model");
    // Never shown: the engine gets the declared defaults.
    EXPECT_EQ(ncodes.value(), Value(4));
    // Both values are read before a view exists, so the defaults come from the parameters
    // themselves and not from a widget.
    EXPECT_EQ(ml.value(), Value("jc"));

    params::Model model(params);
    CustomView view(&model, false);
    view.resize(420, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(view.widget()->findChildren<QPushButton*>().isEmpty());

    // The casts give null if the view uses another kind of editor for these fields.
    auto* radios = dynamic_cast<params::RadioWidget*>(view.editorOf(ncodes));
    auto* models = dynamic_cast<ModelListWidget*>(view.editorOf(ml));
    ASSERT_NE(radios, nullptr);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(radios->buttons()->button(0)->text(), "Nucleotide alignment");
    EXPECT_TRUE(radios->buttons()->button(0)->isChecked());
    EXPECT_EQ(radios->buttons()->button(1)->toolTip().toStdString(), *ncodes.doc());
    EXPECT_EQ(entries(models->comboBox()), QStringList({"JC", "GTR"}));
    EXPECT_EQ(models->comboBox()->currentText(), "JC");
    EXPECT_EQ(ml.value(), Value("jc"));

    radios->buttons()->button(1)->click();
    EXPECT_EQ(ncodes.value(), Value(20));
    EXPECT_EQ(entries(models->comboBox()), QStringList({"JTT", "WAG", "LG"}));
    // The former jc is not in the new list, so the value moves to the first entry, jtt. The field
    // stores lower case, the list shows upper case.
    EXPECT_EQ(ml.value(), Value("jtt"));
    models->comboBox()->setCurrentIndex(2);
    EXPECT_EQ(ml.value(), Value("lg"));

    // Back to nucleotides from elsewhere: the button follows, the model is replaced.
    ASSERT_TRUE(model.setData(model.paramIndex(&ncodes).siblingAtColumn(params::Model::ValueColumn), 4));
    EXPECT_TRUE(radios->buttons()->button(0)->isChecked());
    // lg is not among JC and GTR, so the value falls back to jc, although no button was clicked
    // this time.
    EXPECT_EQ(ml.value(), Value("jc"));
    EXPECT_EQ(models->comboBox()->currentText(), "JC");
    radios->setFocus();
    // The radio widget hands the focus on to its checked button.
    EXPECT_EQ(view.window()->focusWidget(), radios->buttons()->button(0));
}

TEST(TreeOptionsView, CatNumberBelowOneIsRefused) {
    auto params = fasttree_params();
    params::Model model(params);
    CustomView view(&model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Field& ncat = params->group("model").field("ncat");
    auto* entry = dynamic_cast<params::EntryWidget*>(view.editorOf(ncat));
    ASSERT_NE(entry, nullptr);
    QString warning;
    testing_modal::onNextModal<QMessageBox>([&](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    entry->lineEdit()->setFocus();
    entry->lineEdit()->selectAll();
    // Typing replaces the selected 20. Without the selection the 0 would be added to it, and the
    // result would not be below 1.
    QTest::keyClicks(entry->lineEdit(), "0");
    QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(warning, "new value 0 for field 'ncat' is less than 1");
    // The text and the stored value are checked separately, since a refusal must leave the old
    // number in both.
    EXPECT_EQ(entry->lineEdit()->text(), "20");
    EXPECT_EQ(ncat.value(), Value(20));
}

// In a dialog, Return on a refused value answers the warning only: the old
// value is back, the focus in its field, and the dialog stays open; Return on
// a value that is taken presses the dialog's default button as before.
TEST(TreeOptionsView, ReturnOnARefusedValueKeepsTheDialogOpen) {
    auto params = fasttree_params();
    params::Model model(params);
    // The dialog is declared after the model, so it and the view inside it are destroyed first,
    // while the model they use still exists.
    QDialog dialog;
    auto* view = new CustomView(&model);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    // Return in a line edit of a dialog normally clicks the default button; this one would accept
    // the dialog and show up in the spy.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(ok);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    Field& ncat = params->group("model").field("ncat");
    auto* entry = dynamic_cast<params::EntryWidget*>(view->editorOf(ncat));
    ASSERT_NE(entry, nullptr);
    bool warned = false;
    testing_modal::onNextModal<QMessageBox>([&](QMessageBox* box) {
        warned = true;
        box->accept();
    });
    entry->lineEdit()->setFocus();
    entry->lineEdit()->selectAll();
    QTest::keyClicks(entry->lineEdit(), "0");
    QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(warned);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(entry->lineEdit()->text(), "20");
    EXPECT_EQ(dialog.focusWidget(), entry->lineEdit());

    // 5 is within the range, so a single Return both stores the value and accepts the dialog.
    entry->lineEdit()->selectAll();
    QTest::keyClicks(entry->lineEdit(), "5");
    QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ncat.value(), Value(5));
    EXPECT_EQ(accepted.count(), 1);
}

}  // namespace
}  // namespace seqloom
