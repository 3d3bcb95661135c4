/*
 * Moves the window's state between Cfg.ini and the history files. OpenConfiguration decodes the
 * file into an IniFile, ReadConfiguration sets each control from its key or the key's default, and
 * WriteConfiguration writes the same keys back section by section. Expressions go to the file with
 * CR LF between lines and come back with LF; free texts are quoted by IniQuoted where the reading
 * rules would change them. LoadHistories must run after ReadConfiguration so that the exclude box
 * can keep the text Cfg.ini gave it.
 */
#include "app/configuration.h"

#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "lang/messages.h"
#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "ui/colour_panel.h"
#include "ui/options_page.h"
#include "ui/search_page.h"
#include "ui/single_file_page.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <string>

namespace kwerda {

namespace {

// Section names of Cfg.ini, shared by reading and writing so that both address the same keys.
constexpr const char* kSearch = "ZakladkaSzukajWPlikach";
constexpr const char* kFile = "ZakladkaPrzeszukajPlik";
constexpr const char* kOptions = "ZakladkaOpcje";
constexpr const char* kWindow = "GlowneOkno";

std::string bytes(const QString& s) {
    return s.toStdString();
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The expression memos hold "\n" between lines; the file keeps CR LF, as the search
// joins the lines.
std::string expressionForFile(const QPlainTextEdit* memo) {
    QString t = memo->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return bytes(t);
}

void setExpression(QPlainTextEdit* memo, const std::string& value) {
    QString t = text(value);
    // CR LF is replaced before a lone CR, else "a\r\nb" would become "a\n\nb" with an empty line;
    // any CR left after that, as in "a\rb", also starts a new line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo->setPlainText(t);
}

void readBool(const IniFile& ini, const char* section, const char* key, bool def,
              QAbstractButton* box) {
    box->setChecked(ini.readBool(section, key, def));
}

void writeText(IniFile& ini, const char* section, const char* key, const QString& value) {
    // Quoted where the reading rules would change it (", " keeps its blank).
    ini.writeString(section, key, IniQuoted(bytes(value)));
}

struct History {
    const char* file;
    TQeHistoryComboBox* box;
};

// The five history pairs in the order that loading and saving visit them; Wyklucz is the box whose
// text is kept on load and whose empty file is not created.
QList<History> histories(TGlowna& w) {
    return {{HistoryFiles::Katalogi, w.SzukajWPlikach->Katalog},
            {HistoryFiles::Maski, w.SzukajWPlikach->Maska},
            {HistoryFiles::Wykluczenia, w.SzukajWPlikach->Wyklucz},
            {HistoryFiles::Zamiany1, w.SzukajWPlikach->ZamienNa1},
            {HistoryFiles::Zamiany2, w.PrzeszukajPlik->ZamienNa2}};
}

} // namespace

IniFile OpenConfiguration(const QString& programFolder) {
    // The file name is appended as is, so programFolder must end in '/', which TGlowna's
    // constructor ensures for a non-empty folder.
    const std::string path = bytes(programFolder + QString::fromLatin1(kConfigFileName));
    std::string content;
    // A file that cannot be read (ReadWholeFile gives non-zero) opens as an empty IniFile with the
    // same path, so every key reads as its default and writes still go to that path.
    if (ReadWholeFile(path, content) != 0)
        return IniFile(path);
    return IniFile::fromText(path, DecodeLanguageText(std::move(content)));
}

void ReadConfiguration(TGlowna& w, const IniFile& ini) {
    SearchPage& s = *w.SzukajWPlikach;
    setExpression(s.Wyrazenie1, ReadWholeText(ini, kSearch, "Wyrazenie", ""));
    readBool(ini, kSearch, "WyrazenieRegularne", true, s.WyrazenieRegularne1);
    readBool(ini, kSearch, "IstotnaWielkoscLiter", true, s.IstotnaWielkoscLiter1);
    readBool(ini, kSearch, "TrybWieloliniowy", false, s.TrybWieloliniowy1);
    readBool(ini, kSearch, "PrzeszukujPlikiTekstowe", false, s.PrzeszukujPlikiTekstowe);
    readBool(ini, kSearch, "CaleSlowa", false, s.CaleSlowa1);
    readBool(ini, kSearch, "Zamieniaj", false, s.Zamieniaj1);
    readBool(ini, kSearch, "Podkatalogi", true, s.Podkatalogi);
    s.Wyklucz->setEditText(text(ini.readString(kSearch, "Wyklucz", "")));
    readBool(ini, kSearch, "PlikiIgnorowania", false, s.PlikiIgnorowania);
    readBool(ini, kSearch, "PomijajUkryte", false, s.PomijajUkryte);

    SingleFilePage& p = *w.PrzeszukajPlik;
    setExpression(p.Wyrazenie2, ReadWholeText(ini, kFile, "Wyrazenie", ""));
    p.setTopPanelHeight(ini.readInteger(kFile, "Rozdzielacz", SingleFilePage::DefaultTopHeight));
    readBool(ini, kFile, "WyrazenieRegularne", true, p.WyrazenieRegularne2);
    readBool(ini, kFile, "IstotnaWielkoscLiter", true, p.IstotnaWielkoscLiter2);
    readBool(ini, kFile, "TrybWieloliniowy", false, p.TrybWieloliniowy2);
    readBool(ini, kFile, "CaleSlowa", false, p.CaleSlowa2);
    readBool(ini, kFile, "Zamieniaj", false, p.Zamieniaj2);

    OptionsPage& o = *w.Opcje;
    // Defaults for a missing key; the separator's default ", " keeps its trailing blank, which
    // writeText's quoting preserves on the way back.
    o.ZnakSeparatora->setText(text(ini.readString(kOptions, "ZnakSeparatora", ", ")));
    o.ZnakOtwierajacy->setText(text(ini.readString(kOptions, "ZnakOtwierajacy", "[")));
    o.ZnakZamykajacy->setText(text(ini.readString(kOptions, "ZnakZamykajacy", "]")));
    o.PlikDzwieku->setText(text(ini.readString(kOptions, "PlikDzwieku", "")));
    o.IloscZnakowOtoczenia->setText(text(ini.readString(kOptions, "IloscZnakowOtoczenia", "20")));
    readBool(ini, kOptions, "OtworzPoZapisaniu", false, o.OtworzPoZapisaniu);
    readBool(ini, kOptions, "OdtwarzajDzwiek", false, o.OdtwarzajDzwiek);
    readBool(ini, kOptions, "DomyslnyDzwiekInformacji", true, o.DomyslnyDzwiekInformacji);
    readBool(ini, kOptions, "ZapisujCrLf", false, o.ZapisujCrLf);
    // Each colour panel's object name is its key and its current colour the default, so a missing
    // key leaves the panel as it is; the stored signed 32-bit number is cast back through
    // uint32_t.
    for (ColourPanel* panel : o.colourPanels()) {
        const std::string key = bytes(panel->objectName());
        const int32_t value = ini.readInteger(kOptions, key, int32_t(panel->colorRef()));
        panel->setColorRef(ColorRef(uint32_t(value)));
    }
    const std::string codePage = ini.readString(kOptions, "StronaKodowa", "");
    // Only a non-empty value changes the page's code page, so a missing or empty key keeps the one
    // it already has.
    if (!codePage.empty())
        o.setCodePageName(text(codePage));

    // The window's normal rectangle, centred on the screen by default.
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and then to 800 by 600 when no screen is known.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(800, 600);
    // Example: on a 1920-wide screen with a 600-wide window, X1 defaults to 960 - 300 = 660 and X2
    // to 660 + MinimumWidth; Y1 and Y2 are worked out alike.
    const int x1 = ini.readInteger(kWindow, "X1", screenSize.width() / 2 - w.width() / 2);
    const int x2 = ini.readInteger(kWindow, "X2", x1 + TGlowna::MinimumWidth);
    const int y1 = ini.readInteger(kWindow, "Y1", screenSize.height() / 2 - w.height() / 2);
    const int y2 = ini.readInteger(kWindow, "Y2", y1 + TGlowna::MinimumHeight);
    const int max = ini.readInteger(kWindow, "Max", 0);
    // Max holds windowStateNumber(): only 2 in its low byte (maximized) starts maximized, while 1
    // (minimized) restores the normal rectangle.
    w.setPlacement(QRect(x1, y1, x2 - x1, y2 - y1), (max & 0xFF) == 2);

    s.setTopPanelHeight(ini.readInteger(kSearch, "Rozdzielacz", SearchPage::DefaultTopHeight));
}

// Writes each control's value under the key that ReadConfiguration reads it from; expressions go
// through WriteWholeText, the counterpart of ReadWholeText, and free texts through writeText's
// quoting.
void WriteConfiguration(TGlowna& w, IniFile& ini) {
    SearchPage& s = *w.SzukajWPlikach;
    WriteWholeText(ini, kSearch, "Wyrazenie", expressionForFile(s.Wyrazenie1));
    ini.writeBool(kSearch, "WyrazenieRegularne", s.WyrazenieRegularne1->isChecked());
    ini.writeBool(kSearch, "IstotnaWielkoscLiter", s.IstotnaWielkoscLiter1->isChecked());
    ini.writeBool(kSearch, "TrybWieloliniowy", s.TrybWieloliniowy1->isChecked());
    ini.writeBool(kSearch, "PrzeszukujPlikiTekstowe", s.PrzeszukujPlikiTekstowe->isChecked());
    ini.writeBool(kSearch, "CaleSlowa", s.CaleSlowa1->isChecked());
    ini.writeBool(kSearch, "Podkatalogi", s.Podkatalogi->isChecked());
    ini.writeBool(kSearch, "Zamieniaj", s.Zamieniaj1->isChecked());
    ini.writeInteger(kSearch, "Rozdzielacz", s.topPanelHeight());
    // Written once they leave their defaults, so that a configuration that never used
    // them keeps its keys as they were.
    if (!s.Wyklucz->currentText().isEmpty() || ini.keyExists(kSearch, "Wyklucz"))
        writeText(ini, kSearch, "Wyklucz", s.Wyklucz->currentText());
    // Same rule for the two check boxes: written once checked, or when the key is already there,
    // so that unchecking one later still records false.
    if (s.PlikiIgnorowania->isChecked() || ini.keyExists(kSearch, "PlikiIgnorowania"))
        ini.writeBool(kSearch, "PlikiIgnorowania", s.PlikiIgnorowania->isChecked());
    if (s.PomijajUkryte->isChecked() || ini.keyExists(kSearch, "PomijajUkryte"))
        ini.writeBool(kSearch, "PomijajUkryte", s.PomijajUkryte->isChecked());

    SingleFilePage& p = *w.PrzeszukajPlik;
    WriteWholeText(ini, kFile, "Wyrazenie", expressionForFile(p.Wyrazenie2));
    ini.writeInteger(kFile, "Rozdzielacz", p.topPanelHeight());
    ini.writeBool(kFile, "WyrazenieRegularne", p.WyrazenieRegularne2->isChecked());
    ini.writeBool(kFile, "IstotnaWielkoscLiter", p.IstotnaWielkoscLiter2->isChecked());
    ini.writeBool(kFile, "TrybWieloliniowy", p.TrybWieloliniowy2->isChecked());
    ini.writeBool(kFile, "CaleSlowa", p.CaleSlowa2->isChecked());
    ini.writeBool(kFile, "Zamieniaj", p.Zamieniaj2->isChecked());

    OptionsPage& o = *w.Opcje;
    writeText(ini, kOptions, "ZnakSeparatora", o.ZnakSeparatora->text());
    writeText(ini, kOptions, "ZnakOtwierajacy", o.ZnakOtwierajacy->text());
    writeText(ini, kOptions, "ZnakZamykajacy", o.ZnakZamykajacy->text());
    writeText(ini, kOptions, "IloscZnakowOtoczenia", o.IloscZnakowOtoczenia->text());
    writeText(ini, kOptions, "PlikDzwieku", o.PlikDzwieku->text());
    ini.writeBool(kOptions, "OtworzPoZapisaniu", o.OtworzPoZapisaniu->isChecked());
    ini.writeBool(kOptions, "OdtwarzajDzwiek", o.OdtwarzajDzwiek->isChecked());
    ini.writeBool(kOptions, "DomyslnyDzwiekInformacji", o.DomyslnyDzwiekInformacji->isChecked());
    for (ColourPanel* panel : o.colourPanels())
        ini.writeInteger(kOptions, bytes(panel->objectName()), int32_t(panel->colorRef()));
    writeText(ini, kOptions, "StronaKodowa", o.codePageName());
    ini.writeBool(kOptions, "ZapisujCrLf", o.ZapisujCrLf->isChecked());

    // X2 and Y2 are left + width and top + height, so reading back width = X2 - X1 gives the same
    // size: left 100 with width 800 writes X2 900, and 900 - 100 = 800 again.
    const QRect r = w.normalRectangle();
    ini.writeInteger(kWindow, "X1", r.left());
    ini.writeInteger(kWindow, "X2", r.left() + r.width());
    ini.writeInteger(kWindow, "Y1", r.top());
    ini.writeInteger(kWindow, "Y2", r.top() + r.height());
    ini.writeInteger(kWindow, "Max", w.windowStateNumber());
}

QStringList ReadHistoryFile(const QString& path, bool* exists) {
    // exists stays false on every early return, so the caller can tell a missing or unreadable
    // file from an empty one.
    if (exists)
        *exists = false;
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    std::string content;
    if (ReadWholeFile(bytes(path), content) != 0)
        return {};
    if (exists)
        *exists = true;
    // Decoded as Cfg.ini is; then CR LF and lone CR both become LF before splitting.
    QString all = text(DecodeLanguageText(std::move(content)));
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = all.split(QLatin1Char('\n'));
    // Drops the empty piece after the final break: "a\r\nb\r\n" splits into "a", "b", "" and gives
    // two entries, an empty file gives none, and "a\n\n" keeps one empty entry after "a".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every entry, the last included, ends with CR LF, which ReadHistoryFile's dropping of the final
// empty piece undoes; an empty list writes an empty file.
void WriteHistoryFile(const QString& path, const QStringList& entries) {
    std::string out;
    for (const QString& e : entries) {
        out += bytes(e);
        out += "\r\n";
    }
    WriteFileAtomically(bytes(path), out);
}

void LoadHistories(TGlowna& w) {
    for (const History& h : histories(w)) {
        bool exists = false;
        const QStringList lines =
            ReadHistoryFile(w.programFolder() + QString::fromLatin1(h.file), &exists);
        // A missing file leaves the box's list and text as they were.
        if (!exists)
            continue;
        // The exclude field keeps the text Cfg.ini gave it; the other boxes show their
        // latest entry.
        const QString kept = h.box->currentText();
        h.box->clear();
        h.box->addItems(lines);
        if (h.box == w.SzukajWPlikach->Wyklucz)
            h.box->setEditText(kept);
    }
}

void SaveHistories(TGlowna& w) {
    for (const History& h : histories(w)) {
        QStringList entries;
        for (int i = 0; i < h.box->count(); ++i)
            entries << h.box->itemText(i);
        // The exclude history is made only once it has an entry.
        if (entries.isEmpty() && h.box == w.SzukajWPlikach->Wyklucz &&
            !QFileInfo::exists(w.programFolder() + QString::fromLatin1(h.file)))
            continue;
        // Reached for every box except an empty exclude list with no file yet; once that file
        // exists, an emptied list still overwrites it.
        WriteHistoryFile(w.programFolder() + QString::fromLatin1(h.file), entries);
    }
}

} // namespace kwerda
