#pragma once

#include <QList>
#include <QPixmap>

namespace scopera {

// The pictures of the administrator panel's rows, by the indexes the lists use. The users list:
// 0 an active account, 1 a locked one. The alarm history: 1 an alarm, 3 a reset, 0 an event of a
// known user, 5 of a guest. Each list draws its own picture for the index it uses.
struct TAdminImages {
  TAdminImages();
  QList<QPixmap> Users;
  QList<QPixmap> Events;
};

}  // namespace scopera
