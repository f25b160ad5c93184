/*
 * Shows the tree options form in a modal window, where the form and Reset work on one model over
 * the caller's shared parameter group, so OK has nothing to copy back and just accepts.
 */
#include "gui/tree_options_dialog.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace seqloom {

TreeOptionsDialog::TreeOptionsDialog(std::shared_ptr<Group> params, QWidget* parent)
    : QDialog(parent),
      model_(new params::Model(std::move(params), this)),
      view_(new CustomView(model_, false)),
      reset_(new QPushButton(QStringLiteral("Reset"))),
      ok_(new QPushButton(QStringLiteral("OK"))) {
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setModal(true);
    // Push buttons in a dialog are auto-default, so a focused Reset would otherwise take the Enter
    // key away from OK.
    reset_->setAutoDefault(false);
    ok_->setDefault(true);
    connect(reset_, &QPushButton::clicked, this, [this] { model_->resetParams(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(reset_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(460, 540);
}

}  // namespace seqloom
