#pragma once
// The commands of the single-file page ("Przeszukaj plik") and of the expression test
// panel on the help page: opening, saving and closing a file, Find, Next and Replace
// all in the editor, Find and Next on the sample line.
#include <QObject>
#include <cstdint>
#include <string>

namespace kwerda {

class TGlowna;

class SingleFileCommands : public QObject {
    Q_OBJECT
public:
    // Connects the pages' controls of window to the commands.
    explicit SingleFileCommands(TGlowna& window);
    ~SingleFileCommands() override;

    // Opens a result of the results list: the file `path` (bytes as the file system
    // gave them) on the single-file page, the match at the 1-based position `pozycja`
    // of its search text with `dlugosc` characters selected and scrolled into view, or
    // the caret at the start for a file-header record; `Nastepny` is disabled. Returns
    // false when the user kept unsaved changes (nothing changed). Throws
    // std::runtime_error with the system's reason when the file cannot be read; the
    // editor and `PlikEdytora` are then as they were. The caller shows the page.
    bool showResult(const std::string& path, bool fileHeader, int32_t pozycja, int32_t dlugosc);

    // Before the editor's text is dropped (closing the window): true when it may go,
    // asking the user first when it was changed (Save / Discard / Cancel).
    bool confirmDiscard();
};

} // namespace kwerda
