/*
 * Runs the closing of a dialog through an optional confirmation and an onReject() hook, and shows
 * message boxes so that a new one replaces an open one.
 */
#include "common/widgets/tool_dialog.hpp"

#include <QPointer>

namespace seqloom {

ToolDialog::ToolDialog(QWidget* parent) : QDialog(parent) {}

void ToolDialog::reject(bool force) {
    if (!force) {
        const std::optional<bool> ask = filterReject();
        if (ask && !*ask) return;
        if (ask) {
            // exec() runs a nested event loop in which the box may be deleted; the QPointer then
            // turns null and the cleanup below is skipped.
            QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                                        QStringLiteral("Are you sure you want to quit?"),
                                                        QMessageBox::Yes | QMessageBox::No, this);
            box->setDefaultButton(QMessageBox::Yes);
            const int answer = msgShow(box);
            if (box) box->deleteLater();
            if (answer != QMessageBox::Yes) return;
        }
    }
    // Reached with force as well, so the hook runs on forced closes too.
    onReject();
    QDialog::reject();
}

int ToolDialog::msgShow(QMessageBox* box) {
    // Only boxes of exactly this class: a derived dialog is more than a message.
    for (QMessageBox* open : findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        if (open != box && open->metaObject() == &QMessageBox::staticMetaObject && open->isVisible())
            open->reject();
    }
    return box->exec();
}

}  // namespace seqloom
