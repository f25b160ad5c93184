/*
 * Shows one record and writes its data to a file the user picks. The dialog keeps its own Record
 * and builds the data view from it once, in the constructor. Save asks for a path, passes it to
 * saveRecordData and accepts the dialog on success; an Error is shown in a message box and the
 * dialog stays open. saveRecordData exports to a temporary file first and renames it last, so the
 * target changes in one step.
 */
#include "gui/validation/record_dialog.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/tool_dialog.hpp"
#include "core/error.hpp"
#include "gui/validation/record_views.hpp"

namespace seqloom {

void saveRecordData(const RecordData& data, const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // A bare name such as report.txt has no parent path, hence the dot. The temporary file goes
    // beside the target because rename cannot cross file systems.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    // For out/report.txt this is out/.report.txt.XXXXXX. mkstemp creates the file and overwrites
    // the six X in place, so the string must be writable and afterwards holds the real name.
    std::string pattern = (dir / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw IOError("Cannot write in " + dir.string());
    ::close(fd);
    // From here on the file exists, so each way out below either renames or removes it.
    const fs::path temp(pattern);
    try {
        data.export_to(temp);
        // mkstemp makes the file private; a report gets the modes of any new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The umask can only be read by setting it, hence the two calls above. A mask of 022 gives
        // 0644.
        fs::permissions(temp, static_cast<fs::perms>(0666 & ~mask));
        fs::rename(temp, path);
    } catch (const fs::filesystem_error& e) {
        // With an error_code a failed cleanup does not throw and hide the error being reported.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw IOError("Cannot save " + path.string() + ": " + e.code().message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        // Other exceptions, such as those of export_to, pass on unchanged.
        throw;
    }
}

namespace {

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

RecordDialog::RecordDialog(Record record, QWidget* parent)
    : QDialog(parent), record_(std::move(record)), save_(new QPushButton(QStringLiteral("Save"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Closing destroys the dialog, so create it with new and keep no plain pointer to it beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setRowMinimumHeight(0, 8);
    const auto g = glyph(record_.type);
    grid->addWidget(new QLabel(QString::fromUtf8(g.data(), static_cast<qsizetype>(g.size())), this), 1, 0);
    auto* title = textLabel(QString::fromStdString(record_.title), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 1, 1, 1, 2);
    grid->setRowMinimumHeight(2, 8);
    auto* description = new QLabel(QString::fromStdString(record_.description), this);
    description->setTextFormat(Qt::RichText);
    description->setWordWrap(true);
    description->setOpenExternalLinks(true);
    description->setTextInteractionFlags(Qt::TextBrowserInteraction);
    description->setVisible(!record_.description.empty());
    grid->addWidget(description, 3, 0, 1, 3);
    grid->setRowMinimumHeight(4, 8);
    // A record without data gets an empty widget, so view_ is set either way and row 5 still takes
    // the spare height.
    view_ = record_.data ? recordView(*record_.data, this) : new QWidget(this);
    grid->addWidget(view_, 5, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setRowMinimumHeight(6, 24);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(ok_);
    save_->setAutoDefault(false);
    // Without data there is nothing to export. save() checks again because it is public and can be
    // called without the button.
    save_->setVisible(record_.data != nullptr);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(save_, &QPushButton::clicked, this, &RecordDialog::save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
}

void RecordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Comes after the base handler, so OK ends up with the focus whatever that handler chose.
    ok_->setFocus();
}

void RecordDialog::save() {
    if (!record_.data) return;
    const QString start = QDir::currentPath() + QLatin1Char('/') + QString::fromStdString(record_.data->export_name());
    const QString path =
        QFileDialog::getSaveFileName(this, QString::fromStdString(record_.title) + QStringLiteral(" - Save"), start);
    // An empty path means the file dialog was cancelled; the record stays open.
    if (path.isEmpty()) return;
    try {
        saveRecordData(*record_.data, path.toStdString());
    } catch (const Error& e) {
        // Shown like every failure: the kind as text, the message as details.
        auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromUtf8(e.type_name()),
                                    QMessageBox::Ok, this);
        box->setInformativeText(QString::fromUtf8(e.what()));
        // The box deletes itself when closed, so neither branch below has to free it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A ToolDialog as the parent's window shows the box itself. With another window, or no
        // parent, the cast gives null and the box runs modally here.
        if (auto* tool = qobject_cast<ToolDialog*>(parentWidget() ? parentWidget()->window() : nullptr))
            tool->msgShow(box);
        else
            box->exec();
        return;
    }
    accept();
}

}  // namespace seqloom
