#include "common/widgets/text_edit_logger.hpp"

#include <QScrollBar>
#include <QTextCursor>

namespace seqloom {

TextEditLogger::TextEditLogger(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Emitted from any thread; delivered on the widget's thread, queued when needed.
    connect(this, &TextEditLogger::appendRequested, this, &TextEditLogger::appendText);
    connect(this, &TextEditLogger::resetRequested, this, &QPlainTextEdit::clear);
}

void TextEditLogger::append(const QString& text) { emit appendRequested(text, QPrivateSignal()); }

void TextEditLogger::reset() { emit resetRequested(QPrivateSignal()); }

void TextEditLogger::appendText(const QString& text) {
    moveCursor(QTextCursor::End);
    insertPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    moveCursor(QTextCursor::End);
}

void TextEditLoggerIO::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    const QString decoded = decoder_.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (widget_ && !decoded.isEmpty()) widget_->append(decoded);
}

void TextEditLoggerIO::writeline(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(text);
}

void TextEditLoggerIO::writelines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) writeline(line);
}

}  // namespace seqloom

// Compiled here rather than in one shared unit, so that programs without widgets
// do not pull in the widget libraries.
#include "moc_text_edit_logger.cpp"
