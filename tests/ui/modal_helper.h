#pragma once
// Acts on the next modal window once it shows, from inside its own event
// loop, so that a test can answer a dialog that exec() is waiting on.
#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace velmir::testing {

template <typename Window>
void whenModalShows(std::function<void(Window*)> act, int attemptsLeft = 500) {
    QTimer::singleShot(5, [act, attemptsLeft] {
        if (auto* w = qobject_cast<Window*>(QApplication::activeModalWidget())) {
            if (w->isVisible()) {
                act(w);
                return;
            }
        }
        if (attemptsLeft > 0)
            whenModalShows<Window>(act, attemptsLeft - 1);
    });
}

} // namespace velmir::testing
