// The one way the installer cuts texts into pieces: lines of Setup.inf, their values and the
// command line all go through it, so they all treat separators alike.
#pragma once

#include <QString>
#include <QStringList>

namespace kvdsetup {

// Pieces of `text` between occurrences of `separator`:
// - a piece between two adjacent separators is empty and kept;
// - a text that begins with the separator stays one piece (scanning stops there);
// - a trailing separator adds no piece; an empty text gives none.
QStringList splitText(const QString& text, const QString& separator);

} // namespace kvdsetup
