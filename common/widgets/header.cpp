/*
 * Builds the band from two nested layouts: a row for the logos, tool bar and free area, and a grid
 * for the texts. The tool's texts are kept in members besides the labels, because tool and task
 * share the description label. showTask overwrites that label, and showTool brings the stored text
 * back. setTool does both storing and showing, then widens the text area.
 */
#include "common/widgets/header.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>

namespace seqloom {

namespace {

// colorRole must be a palette role name that style sheets know, such as "text" or "shadow". The
// colour is taken from the widget's palette, not fixed. Sizes are in pixels, not points.
QLabel* make_label(const QString& placeholder, int pixels, bool bold, bool italic, bool underline, bool spaced,
                   const char* colorRole, Qt::Alignment alignment) {
    auto* label = new QLabel(placeholder);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    if (spaced) font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: palette(%1);").arg(QLatin1String(colorRole)));
    label->setAlignment(alignment);
    return label;
}

}  // namespace

Header::Header(QWidget* parent) : QFrame(parent) {
    // Style sheets write the namespace's :: as two dashes; the leading dot matches this exact
    // class, so child widgets keep their own look.
    setStyleSheet(QStringLiteral(".seqloom--Header { background: palette(light); "
                                 "border-top: 1px solid palette(mid); border-bottom: 1px solid palette(dark); }"));
    // The band can grow in width, but its height stops at the size hint, leaving spare height to
    // the page below.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);

    logoToolLabel_ = new QLabel;
    logoToolLabel_->setAlignment(Qt::AlignCenter);

    labelTool_ = make_label(QStringLiteral("TOOL"), 14, true, false, true, true, "text", Qt::AlignBottom);
    labelCitation_ = make_label(QStringLiteral("CITATION"), 12, false, true, false, false, "shadow", Qt::AlignBottom);
    labelTask_ = make_label(QStringLiteral("TASK"), 14, true, false, false, true, "shadow", Qt::AlignBottom);
    labelDescription_ = make_label(QStringLiteral("DESCRIPTION"), 12, false, false, false, true, "text",
                                   Qt::AlignTop);

    textArea_ = new QWidget;
    auto* grid = new QGridLayout(textArea_);
    // The title spans columns 0 and 1 with the citation beside it in column 2. The task has a row
    // of its own, and the description starts at column 1, at least 8 pixels in: 4 of column width
    // and 4 of spacing.
    grid->addWidget(labelTool_, 1, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(labelCitation_, 1, 2, Qt::AlignBottom);
    grid->addWidget(labelTask_, 2, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(labelDescription_, 3, 1, 1, 3, Qt::AlignTop);
    // Rows 0 and 4 centre the texts vertically; column 0 indents the description.
    grid->setRowStretch(0, 2);
    grid->setRowStretch(4, 2);
    grid->setRowMinimumHeight(0, 6);
    grid->setRowMinimumHeight(4, 6);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(0, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setContentsMargins(0, 0, 0, 4);

    toolBar_ = new QToolBar;
    widget_ = new QWidget;
    logoProject_ = new ScalingImage;
    // Keeps the project logo off the band's borders and the window's edge.
    logoProject_->setContentsMargins(0, 6, 8, 6);

    // The row makes this frame the parent of the widgets created above without one. Only widget_
    // has a stretch factor, so it takes the spare width.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(8);
    row->addWidget(logoToolLabel_, 0, Qt::AlignCenter);
    row->addSpacing(8);
    row->addWidget(textArea_, 0);
    row->addSpacing(8);
    row->addWidget(toolBar_, 0);
    row->addWidget(widget_, 1);
    row->addSpacing(12);
    row->addWidget(logoProject_);
}

void Header::setLogoTool(const QPixmap& pixmap) {
    logoToolPixmap_ = pixmap;
    logoToolLabel_->setPixmap(pixmap);
}

void Header::setTool(const QString& title, const QString& citation, const QString& description) {
    toolTitle_ = title;
    toolCitation_ = citation;
    toolDescription_ = description;
    showTool();
    updateLabelWidth();
}

void Header::showTool(std::optional<QString> title, std::optional<QString> citation,
                      std::optional<QString> description) {
    // A given text also replaces the stored one, so it is still there when the tool is shown again
    // after a task.
    if (title) toolTitle_ = *title;
    if (citation) toolCitation_ = *citation;
    if (description) toolDescription_ = *description;
    labelTool_->setText(toolTitle_);
    labelCitation_->setText(toolCitation_);
    labelDescription_->setText(toolDescription_);
    labelTask_->hide();
    labelTool_->show();
    labelCitation_->show();
}

void Header::showTask(std::optional<QString> title, std::optional<QString> description) {
    // Task texts go to the labels only. Without a description, the label keeps what it showed
    // last, which may be the tool's.
    if (title) labelTask_->setText(*title);
    if (description) labelDescription_->setText(*description);
    labelTool_->hide();
    labelCitation_->hide();
    labelTask_->show();
}

void Header::updateLabelWidth() {
    // Brings the layout up to date after a text change before the size hint is read. With a
    // minimum of 300, a hint of 250 keeps 300 and a hint of 340 raises it to 340.
    textArea_->layout()->activate();
    textArea_->setMinimumWidth(std::max(textArea_->minimumWidth(), textArea_->sizeHint().width()));
}

}  // namespace seqloom
