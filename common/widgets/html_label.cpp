/*
 * Loads one page into a label at construction; later changes to the file are not followed.
 */
#include "common/widgets/html_label.hpp"

#include <QFile>

namespace seqloom {

HtmlLabel::HtmlLabel(const QString& path, QWidget* parent) : QLabel(parent) {
    // Set explicitly, so Qt does not guess from the content whether it is HTML.
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        setText(QString::fromUtf8(file.readAll()));
    else
        qWarning("Page not found: %s", qPrintable(path));
}

}  // namespace seqloom
