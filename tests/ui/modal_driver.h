#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace scopera::testing {

// Answers a modal window from inside the event loop of its exec(): `act` runs once the next
// modal window (another than the one on top now) is showing. Arm it before the call that opens
// the window; `act` must close it, or the test waits for ever.
inline void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, before, act, clock, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool shown = modal && modal != before.data() && modal->isVisible();
    if (!shown && clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (!shown) {
      ADD_FAILURE() << "no modal window showed";
      return;
    }
    act(modal);
  });
  timer->start();
}

// Lets queued events and timers run for a while.
inline void RunEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace scopera::testing
