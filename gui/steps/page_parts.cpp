#include "gui/steps/page_parts.hpp"

#include <QLabel>
#include <QMessageBox>

#include "common/widgets/tool_dialog.hpp"

namespace seqloom {

QWidget* stepPage(const QString& text, QVBoxLayout*& layout) {
    auto* page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    return page;
}

void setTreeHeader(TreeWidget* tree, const QStringList& labels, const QStringList& tips, int left_align) {
    tree->setHeaderLabels(labels);
    tree->setColumnCount(static_cast<int>(labels.size()), left_align);
    for (int c = 0; c < tips.size(); ++c) tree->headerItem()->setToolTip(c, tips[c]);
}

void showCritical(QWidget* page, const QString& text, const QString& informative) {
    QWidget* window = page ? page->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Critical, window ? window->windowTitle() : QString(), text,
                                QMessageBox::Ok, window);
    if (!informative.isEmpty()) box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<ToolDialog*>(window))
        dialog->msgShow(box);
    else
        box->open();
}

}  // namespace seqloom
