#pragma once
// The paths named on kwerda's command line ("kwerda PATH…"), as a file manager's "Open
// with" or a terminal gives them.
#include <QStringList>

namespace kwerda {

class TGlowna;

// Opens PATHS (absolute, or relative to the current directory) in WINDOW:
//  - the folders fill the search page's folder field, each ending in '/', joined with ";";
//  - a results file (".kws", any letter case) is loaded into the results list;
//  - a search-settings file (".kwe") is loaded into the search page's fields, before the
//    folders, so that folders named with it are the ones searched;
//  - any other path opens on the "Przeszukaj plik" page.
// Of several results, settings or other files the last one of each kind is opened (each
// takes the whole list, the whole page or the whole editor). The window then shows the
// page of the last path named. A path that cannot be opened is reported in the error box
// and the others are opened all the same.
void OpenPaths(TGlowna& window, const QStringList& paths);

} // namespace kwerda
