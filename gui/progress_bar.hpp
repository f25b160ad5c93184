#pragma once
// A status line above a progress bar: the progress page's block, also used to
// confirm a finished export.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace seqloom {

class ProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QLabel* const label;
    QProgressBar* const bar;
};

}  // namespace seqloom
