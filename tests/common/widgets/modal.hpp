#pragma once
// Handling the modal boxes and dialogs that a widget opens from its own slots.

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace seqloom::testing_modal {

// Runs `action` on the next modal widget of type T that comes up, from inside
// its event loop. The caller deletes the returned timer when none came.
template <class T>
QTimer* onNextModal(std::function<void(T*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(w);
        }
    });
    poll->start(5);
    return poll;
}

}  // namespace seqloom::testing_modal
