#pragma once

#include <QByteArray>
#include <QString>

namespace scopera {

// Every text file of the station (settings, profiles, logs, exports) is code page 1250.
QByteArray ToCp1250(const QString& text);
QString FromCp1250(const QByteArray& bytes);

}  // namespace scopera
