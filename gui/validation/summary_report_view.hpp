#pragma once
// The line of links to the summary reports on the last page:
// "● Summary reports: Total, per input file, per sample, per marker".

#include <optional>

#include <QLabel>
#include <QMetaType>
#include <QWidget>

#include "library/diagnostics/diagnoser.hpp"

Q_DECLARE_METATYPE(seqloom::Record)

namespace seqloom {

// A link-like label: pointing hand, underlined under the mouse, and `clicked`
// with its key on a left-button press.
class SummaryReportLabel : public QLabel {
    Q_OBJECT

public:
    SummaryReportLabel(const QString& text, QString key, QWidget* parent = nullptr);
    const QString& key() const { return key_; }

signals:
    void clicked(const QString& key);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setUnderline(bool on);
    QString key_;
};

class SummaryReportView : public QWidget {
    Q_OBJECT

public:
    explicit SummaryReportView(QWidget* parent = nullptr);

    // Kept; the view shows only while there is a report.
    void setReport(std::optional<SummaryReport> report);
    const std::optional<SummaryReport>& report() const { return report_; }
    SummaryReportLabel* link(const QString& key) const;

signals:
    void link_clicked(const seqloom::Record& record);

private:
    std::optional<SummaryReport> report_;
};

}  // namespace seqloom
