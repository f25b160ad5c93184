/*
 * Builds a row of clickable labels and turns a click into the record it stands for. A label
 * reports its key on a left press, and the row looks that key up in the report it holds and emits
 * the record found. The row starts hidden, and setReport decides whether it shows.
 */
#include "gui/validation/summary_report_view.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace seqloom {

SummaryReportLabel::SummaryReportLabel(const QString& text, QString key, QWidget* parent)
    : QLabel(text, parent), key_(std::move(key)) {
    setCursor(Qt::PointingHandCursor);
}

void SummaryReportLabel::setUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void SummaryReportLabel::enterEvent(QEnterEvent* event) {
    setUnderline(true);
    QLabel::enterEvent(event);
}

void SummaryReportLabel::leaveEvent(QEvent* event) {
    setUnderline(false);
    QLabel::leaveEvent(event);
}

void SummaryReportLabel::mousePressEvent(QMouseEvent* event) {
    // Fires on the press, not on the release; the base class still gets the event whichever button
    // it was.
    if (event->button() == Qt::LeftButton) emit clicked(key_);
    QLabel::mousePressEvent(event);
}

SummaryReportView::SummaryReportView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("●"), this));
    layout->addSpacing(6);
    layout->addWidget(new QLabel(QStringLiteral("Summary reports:"), this));
    layout->addSpacing(8);
    // The second text of a pair serves as the label's key, as its object name for link(), and as
    // the key SummaryReport::find compares, so it must match the keys set in
    // Diagnoser::get_summary_report.
    const std::pair<const char*, const char*> links[] = {
        {"Total", "total"}, {"per input file", "by_input"}, {"per sample", "by_taxon"}, {"per marker", "by_gene"}};
    bool first = true;
    for (const auto& [text, key] : links) {
        if (!first) layout->addWidget(new QLabel(QStringLiteral(", "), this));
        first = false;
        auto* label = new SummaryReportLabel(QString::fromUtf8(text), QString::fromLatin1(key), this);
        label->setObjectName(QString::fromLatin1(key));
        connect(label, &SummaryReportLabel::clicked, this, [this](const QString& k) {
            // The lookup happens at click time, so a new report needs no new labels. The emitted
            // reference points into report_, so a receiver that wants the record after the next
            // setReport must copy it.
            if (!report_) return;
            if (const Record* record = report_->find(k.toStdString())) emit link_clicked(*record);
        });
        layout->addWidget(label);
    }
    layout->addStretch(1);
    setVisible(false);
}

void SummaryReportView::setReport(std::optional<SummaryReport> report) {
    report_ = std::move(report);
    setVisible(report_.has_value());
}

// Relies on the object names given in the constructor; an unknown key yields nullptr.
SummaryReportLabel* SummaryReportView::link(const QString& key) const { return findChild<SummaryReportLabel*>(key); }

}  // namespace seqloom
