#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

namespace scopera::testing {

// A double click as the window system hands it to a widget: press, release, double click,
// release. QTest::mouseDClick alone sends only the double click, which an item view takes for a
// first press.
inline void DoubleClick(QWidget* widget, QPoint at = QPoint()) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

}  // namespace scopera::testing
