#pragma once
// The live log: a read-only text view that any thread may append to, and a text
// stream that writes into it. Appends from other threads are queued onto the
// interface thread; pieces from one thread keep their order. Text that comes
// faster than the view shows it is gathered and inserted in one piece, at
// most every kFlushInterval, so a busy worker neither floods the interface
// thread's event loop nor keeps it drawing.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringDecoder>

#include "common/text_stream.hpp"

namespace seqloom {

class TextEditLogger : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextEditLogger(QWidget* parent = nullptr);

    // Callable from any thread. The text is inserted as it is: a piece without a
    // newline continues the current line.
    void append(const QString& text);
    void append(std::string_view text) { append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))); }
    // Callable from any thread: clears the log on the interface thread (text
    // appended before is dropped, text appended after is kept).
    void reset();
    // Shows what was appended and not shown yet; on the interface thread.
    void flushPending();

    static constexpr int kFlushInterval = 50;  // milliseconds

private:
    // Shows the pending text now on the interface thread, else queues one
    // flush there unless one is queued already. Called with mutex_ held.
    void scheduleFlush(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    QString pending_;
    bool clearFirst_ = false;
    bool flushQueued_ = false;
    QElapsedTimer sinceFlush_;  // interface thread only
};

// A text stream that appends to a TextEditLogger; it never reads. Text that ends
// in the middle of a UTF-8 character is completed by the next write.
class TextEditLoggerIO : public TextStream {
public:
    explicit TextEditLoggerIO(TextEditLogger* widget) : widget_(widget) {}

    void write(std::string_view text) override;
    void writeline(std::string_view line);
    void writelines(const std::vector<std::string>& lines);
    void flush() override {}
    void close() {}  // the widget stays usable

private:
    QPointer<TextEditLogger> widget_;
    std::mutex mutex_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
};

}  // namespace seqloom
