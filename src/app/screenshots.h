#pragma once
// Pictures of the window for the documentation: each page rendered to a PNG file.
#include <QString>

namespace kwerda {

class TGlowna;

// Shows each of the four pages of the window in turn and saves it as
// folder/<page name>.png ("SzukajWPlikach.png", "PrzeszukajPlik.png", "Opcje.png",
// "Pomoc.png"). Returns false, with *error, when the folder cannot be made or a file
// cannot be written.
bool SaveScreenshots(TGlowna& window, const QString& folder, QString* error);

} // namespace kwerda
