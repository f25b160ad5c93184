/*
 * Builds the opening page from two bundled HTML documents, with a stretch between them that takes
 * up the spare height and so keeps the second at the bottom.
 */
#include "gui/steps/about.hpp"

#include <QVBoxLayout>

#include "common/resource_path.hpp"
#include "common/widgets/html_label.hpp"

namespace seqloom {

QWidget* StepAbout::draw() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(24);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HtmlLabel(resource_path(QStringLiteral("gui"), QStringLiteral("docs/about.html"))));
    layout->addStretch(1);
    layout->addSpacing(24);
    layout->addWidget(new HtmlLabel(resource_path(QStringLiteral("gui"), QStringLiteral("docs/cite.html"))));
    return page;
}

}  // namespace seqloom
