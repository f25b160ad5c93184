#pragma once
// The band at the top of the window: the tool's logo, either the tool's own
// texts or the current task's, a free area for the caller, and the project logo.

#include <optional>

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QToolBar>

#include "common/widgets/scaling_image.hpp"

namespace seqloom {

class Header : public QFrame {
    Q_OBJECT

public:
    explicit Header(QWidget* parent = nullptr);

    // Stores the tool texts, shows them and widens the text area to fit.
    void setTool(const QString& title, const QString& citation, const QString& description);
    // Absent texts keep the ones stored before.
    void showTool(std::optional<QString> title = std::nullopt, std::optional<QString> citation = std::nullopt,
                  std::optional<QString> description = std::nullopt);
    void showTask(std::optional<QString> title = std::nullopt, std::optional<QString> description = std::nullopt);
    // Lets the text area grow to its preferred width; it never shrinks, so the
    // band keeps its layout while the texts change.
    void updateLabelWidth();

    QPixmap logoTool() const { return logoToolPixmap_; }
    void setLogoTool(const QPixmap& pixmap);
    QPixmap logoProject() const { return logoProject_->pixmap(); }
    void setLogoProject(const QPixmap& pixmap) { logoProject_->setPixmap(pixmap); }

    // The free area between the texts and the project logo; takes all spare width.
    QWidget* widget() const { return widget_; }
    QToolBar* toolBar() const { return toolBar_; }
    QWidget* textArea() const { return textArea_; }

    QLabel* labelTool() const { return labelTool_; }
    QLabel* labelCitation() const { return labelCitation_; }
    QLabel* labelTask() const { return labelTask_; }
    QLabel* labelDescription() const { return labelDescription_; }

private:
    QString toolTitle_, toolCitation_, toolDescription_;
    QPixmap logoToolPixmap_;
    QLabel* logoToolLabel_;
    ScalingImage* logoProject_;
    QWidget* textArea_;
    QToolBar* toolBar_;
    QWidget* widget_;
    QLabel* labelTool_;
    QLabel* labelCitation_;
    QLabel* labelTask_;
    QLabel* labelDescription_;
};

}  // namespace seqloom
