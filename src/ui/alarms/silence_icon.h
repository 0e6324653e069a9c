#pragma once

#include <QIcon>

namespace scopera {

// "Wycisz alarm": a loudspeaker crossed out, drawn at the sizes a tool bar and a menu ask for.
QIcon SilenceIcon();

}  // namespace scopera
