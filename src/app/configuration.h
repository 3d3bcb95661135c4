#pragma once
// The configuration file "Cfg.ini" and the history files of the program folder:
// read once when the program starts, written once when it ends.
//
// Cfg.ini holds the options of the search page ("ZakladkaSzukajWPlikach"), of the
// single-file page ("ZakladkaPrzeszukajPlik"), of the options page ("ZakladkaOpcje",
// with the code page under "StronaKodowa") and the window's placement ("GlowneOkno").
// Texts are written in UTF-8; a file that is not valid UTF-8 (one written on the first
// platform) is read as windows-1250. A history file holds one entry a line, most
// recent first, each line ended by CR LF.
#include <QString>
#include <QStringList>

namespace kwerda {

class IniFile;
class TGlowna;

inline constexpr const char* kConfigFileName = "Cfg.ini";

// "Cfg.ini" of the folder, its text decoded for reading (a missing file reads as
// empty); writes go to the file.
IniFile OpenConfiguration(const QString& programFolder);

// Sets the window's controls, splitter positions and placement from the file, every
// missing key or value that does not convert giving the control's default. The window
// is not shown here: the placement's maximized state is kept for showAtStart().
void ReadConfiguration(TGlowna& window, const IniFile& ini);
// Writes every key in the order the file keeps them. Throws IniWriteError when the
// file cannot be written; the keys after the failing one are then not written.
void WriteConfiguration(TGlowna& window, IniFile& ini);

// The history files and their combo boxes.
struct HistoryFiles {
    static constexpr const char* Katalogi = "Katalogi.ini";
    static constexpr const char* Maski = "Maski.ini";
    static constexpr const char* Wykluczenia = "Wykluczenia.ini"; // the exclude field's
    static constexpr const char* Zamiany1 = "Zamiany1.ini";
    static constexpr const char* Zamiany2 = "Zamiany2.ini";
};

// Fills each history box from its file when that file exists (a folder of that name
// does not count), replacing its list; missing files are skipped without a word.
void LoadHistories(TGlowna& window);
// Writes each history box's list to its file, creating or replacing it. Throws
// std::runtime_error with the system's text when a file cannot be written.
void SaveHistories(TGlowna& window);

// The lines of a history file (the last line break starts no entry); nothing when the
// file does not exist or cannot be read.
QStringList ReadHistoryFile(const QString& path, bool* exists = nullptr);
void WriteHistoryFile(const QString& path, const QStringList& entries);

} // namespace kwerda
