// Dialog layouts given in dialog units: x in quarters of the font's average character width,
// y in eighths of its height, as the dialog templates of the resource library count them.
#pragma once

#include <QFont>
#include <QRect>

namespace kvd {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect rect(int x, int y, int width, int height) const;
    int x(int units) const;
    int y(int units) const;

private:
    int baseX_;
    int baseY_;
};

// The font the monitoring dialogs are laid out in.
QFont monitorDialogFont();

} // namespace kvd
