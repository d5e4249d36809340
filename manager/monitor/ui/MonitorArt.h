// The pictures of the monitoring windows, from the resource library by id. The generator
// tools/make-monitor-art draws them.
#pragma once

#include <QPixmap>

namespace kvd {

namespace art {
constexpr int StatusBackground = 61610;   // 711 x 435, the Status page
constexpr int TerminalBackground = 61611; // 711 x 435, the Terminal page
constexpr int LampRed = 61612;            // 22 x 22, bright
constexpr int LampOrange = 61613;
constexpr int LampGreen = 61614;
constexpr int LampRedDim = 61615; // the unlit look the backgrounds already show
constexpr int LampOrangeDim = 61616;
constexpr int LampGreenDim = 61617;
} // namespace art

// The picture, loaded once; an empty pixmap when the library lacks it.
const QPixmap& monitorPicture(int id);

} // namespace kvd
