#pragma once
// The commands of the search page ("Szukaj w plikach"): a run on a worker thread with
// its progress, Stop, the results list with its files, export and context menu, the
// search-settings files, the folder choice and the histories.
#include <QObject>

namespace kwerda {

class TGlowna;

class SearchCommands : public QObject {
    Q_OBJECT
public:
    explicit SearchCommands(TGlowna& window);
    ~SearchCommands() override;

    // True while a run works.
    bool running() const;
    // Closing the window: asks a run to end before its next file and waits for it.
    void stopAndWait();
};

} // namespace kwerda
