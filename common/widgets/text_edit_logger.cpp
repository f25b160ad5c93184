/*
 * Collects log text under a mutex and shows it in the view on the widget's thread. append() and
 * reset() change the pending state, scheduleFlush() shows it at once or queues a timed flush, and
 * flushPending() takes the state over and updates the view. TextEditLoggerIO decodes UTF-8 bytes
 * and feeds append().
 */
#include "common/widgets/text_edit_logger.hpp"

#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace seqloom {

TextEditLogger::TextEditLogger(QWidget* parent) : QPlainTextEdit(parent) { setReadOnly(true); }

void TextEditLogger::append(const QString& text) {
    std::unique_lock lock(mutex_);
    pending_ += text;
    scheduleFlush(lock);
}

void TextEditLogger::reset() {
    std::unique_lock lock(mutex_);
    pending_.clear();
    clearFirst_ = true;
    scheduleFlush(lock);
}

void TextEditLogger::scheduleFlush(std::unique_lock<std::mutex>& lock) {
    // On the interface thread the text shows at once.
    if (QThread::currentThread() == thread()) {
        // flushPending() locks the same mutex, which is not recursive, so holding it here would
        // deadlock.
        lock.unlock();
        flushPending();
        return;
    }
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A flush 20 ms ago leaves a wait of 30 ms; before the first flush the wait is 0.
            const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : kFlushInterval;
            QTimer::singleShot(static_cast<int>(std::max<qint64>(0, kFlushInterval - since)), this,
                               &TextEditLogger::flushPending);
        },
        Qt::QueuedConnection);
}

void TextEditLogger::flushPending() {
    QString text;
    bool clear_first = false;
    {
        // The state is swapped out so that the slow view work runs unlocked. Clearing flushQueued_
        // here lets later text queue a new flush.
        std::lock_guard lock(mutex_);
        text.swap(pending_);
        std::swap(clear_first, clearFirst_);
        flushQueued_ = false;
    }
    sinceFlush_.start();
    // reset() emptied the pending text, so what is left is newer and goes in after the clearing.
    if (clear_first) clear();
    if (text.isEmpty()) return;
    moveCursor(QTextCursor::End);
    insertPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    moveCursor(QTextCursor::End);
}

// The lock spans decoding and appending, since the decoder carries an unfinished character from
// one call to the next.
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
