#pragma once
// A line of the summary above an item tree: "{text}: {value}".

#include <QLabel>
#include <QVariant>

namespace seqloom {

class InfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit InfoLabel(const QString& text, const QVariant& value = QStringLiteral("-"), QWidget* parent = nullptr);

    // Whole numbers are shown with comma group separators.
    void setValue(const QVariant& value = QStringLiteral("-"));
    const QVariant& value() const { return value_; }

private:
    QString prefix_;
    QVariant value_;
};

}  // namespace seqloom
