// Pictures of the monitoring windows (status monitor, control panel, keypad), each drawn
// from shapes and text so they are reproducible and stay sharp at any scale.
#pragma once

#include <QImage>

#include <span>
#include <vector>

class QPainter;

namespace kvd::art {

struct ArtDef {
    unsigned id; // image id in the resource library
    int width;
    int height;
    const char* name;
    void (*draw)(QPainter&); // draws in the picture's own pixels; the painter may be scaled
};

// The pictures of one window family; each family has its own file of drawings.
std::span<const ArtDef> monitorArt(); // status monitor: the two pages and the lamps
std::span<const ArtDef> keypadArt();  // keypad: picture, lit digits and dot, lamps

// Every family, ascending by id.
std::vector<ArtDef> allArt();

// The picture at `scale` times its size on white (opaque pictures) or transparent (lamps).
QImage render(const ArtDef& def, double scale = 1.0);

// The font of the pictures' labels: the CJK font the set-up installs, at a pixel size.
QFont labelFont(int pixelSize, bool bold = false);

} // namespace kvd::art
