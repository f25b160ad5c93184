#pragma once
// Pieces the step pages share: the page with its explanatory label, a tree's
// header with its tooltips, and a message box shown through the main window.

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "common/widgets/tree_widget.hpp"

namespace seqloom {

// A page whose first row is `text`, word-wrapped; `layout` is where the rest goes.
QWidget* stepPage(const QString& text, QVBoxLayout*& layout);
// Columns, their headers and tooltips; the first `left_align` align left.
void setTreeHeader(TreeWidget* tree, const QStringList& labels, const QStringList& tips, int left_align);
// A critical message box titled like the window of `page`, shown through the
// main window so that only one is open at a time.
void showCritical(QWidget* page, const QString& text, const QString& informative = {});

}  // namespace seqloom
