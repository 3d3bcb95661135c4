/*
 * Keeps the main window's texts switchable between the built-in language and language files. The
 * constructor sets up the store jezyk_ over the window's controls through owner_. It also saves
 * the current value of every control key that resolves, so that restoreBuiltIn can write those
 * values back later. Reading a file sets the store's file name and calls CzytajWszystko. The
 * store's after-read hook, JezykAfterCzytajWsz, then switches Qt's own translations, refreshes the
 * message-text controls and pads the section titles. Language names come from the ".lng" files of
 * up to two folders, the program folder first.
 */
#include "lang/qt/window_language.h"

#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QList>
#include <QTranslator>
#include <QWidget>
#include <algorithm>

namespace kwerda {

// A function-local static, so the list is built once, on the first call. The same order is given
// to the store as its Wlasciwosci and is the order in which the constructor saves built-in values.
const std::vector<std::string>& WindowControlKeys() {
    static const std::vector<std::string> keys{
        "CaleSlowa1.Caption", "CaleSlowa2.Caption", "CofnijZamiane.Caption", "CofnijZamiane.Hint",
        "Copyrighty.Caption",
        "DialogEksportuWynikow.Filter", "DialogOtwieraniaDzwieku.Filter",
        "DialogOtwieraniaPliku.Filter", "DialogOtwieraniaUstawien.Filter",
        "DialogOtwieraniaWynikow.Filter", "DialogZapisywaniaPliku.Filter",
        "DialogZapisywaniaUstawien.Filter", "DialogZapisywaniaWynikow.Filter",
        "DomyslnyDzwiekInformacji.Caption", "EksportujWyniki1.Caption", "EksportujWyniki1.Hint",
        "GEksport.Caption", "GJezyk.Caption", "GWynikiWyszukiwania.Caption",
        "GZakonczenieWyszukiwania.Caption", "Indeks.Caption", "Indeks.Hint",
        "IstotnaWielkoscLiter1.Caption", "IstotnaWielkoscLiter2.Caption",
        "KolorZnalezionegoTekstu.Hint", "KrawedzTabeli.Hint", "LIloscZnakowOtoczenia.Caption",
        "LKatalog.Caption", "LKolorZnalezionegoTekstu.Caption", "LKrawedzTabeli.Caption",
        "LMaska.Caption", "LNieparzystyRzad.Caption", "LOpcje1.Caption", "LOpcje2.Caption",
        "LParzystyRzad.Caption", "LPomoc.Caption", "LSkroconaPomoc.Caption", "LStronaKodowa.Caption", "LTekst.Caption",
        "LTekstNaglowka.Caption", "LTekstTest.Caption", "LTest.Caption", "LTloNaglowka.Caption",
        "LTloStrony.Caption", "LWyklucz.Caption", "LWyrazenieTest.Caption", "LZamienNa1.Caption",
        "LZamienNa2.Caption", "LZnakOtwierajacy.Caption", "LZnakSeparatora.Caption",
        "LZnakZamykajacy.Caption", "LZnalezionyTekst.Caption", "Mail.Hint", "Nastepny.Caption",
        "NastepnyTest.Caption", "NieparzystyRzad.Hint", "OdtwarzajDzwiek.Caption",
        "OtworzPoZapisaniu.Caption", "ParzystyRzad.Hint", "PlikiIgnorowania.Hint",
        "PomijajUkryte.Hint", "Podglad.Caption", "Podglad.Hint",
        "Podkatalogi.Hint",
        "Poradnik.Caption", "Poradnik.Hint", "Postep.Path", "Przegladaj.Hint",
        "PrzegladajDzwiek.Hint", "PrzeszukujPlikiTekstowe.Caption", "SpisTresci.Caption",
        "SpisTresci.Hint", "Stan.Path", "StanTest.Path", "Start.Caption", "Strona.Caption",
        "Strona.Hint", "Strona.URL", "Tekst.Hint", "TekstNaglowka.Hint", "TloNaglowka.Hint",
        "TloStrony.Hint", "Tlumacz.Caption", "TrybWieloliniowy1.Caption",
        "TrybWieloliniowy2.Caption", "WczytajPlik.Caption", "WczytajPlik.Hint",
        "WczytajWyniki1.Caption", "WczytajWyniki1.Hint", "WczytajWyrazenie1.Caption",
        "WczytajWyrazenie1.Hint", "Wszystkie.Caption", "Wyklucz.Hint", "WyrazenieRegularne1.Caption",
        "WyrazenieRegularne2.Caption", "Zamieniaj1.Hint", "Zamieniaj2.Hint", "Zamknij.Caption",
        "Zamknij.Hint", "ZapisujCrLf.Caption", "ZapiszPlik.Caption", "ZapiszPlik.Hint", "ZapiszPlikJako.Caption",
        "ZapiszPlikJako.Hint", "ZapiszWyniki1.Caption", "ZapiszWyniki1.Hint",
        "ZapiszWyrazenie1.Caption", "ZapiszWyrazenie1.Hint", "Zatrzymaj.Caption",
        "ZatwierdzJezyk.Hint", "Znajdz.Caption", "ZnajdzTest.Caption", "ZnalezionyTekst.Hint",
        "ZOpcje.Caption", "ZPomoc.Caption", "ZPrzeszukajPlik.Caption", "ZSzukajWPlikach.Caption",
    };
    return keys;
}

// Bare control names without ".Caption"; JezykAfterCzytajWsz appends the suffix before resolving
// them.
const std::vector<std::string>& SectionTitleControls() {
    static const std::vector<std::string> names{
        "GJezyk", "GEksport", "GWynikiWyszukiwania", "GZakonczenieWyszukiwania",
        "LPomoc", "LTest", "LSkroconaPomoc", "LOpcje1", "LOpcje2"};
    return names;
}

// The index becomes part of the message text, e.g. ListIndexError(-1) gives "List index out of
// bounds (-1)".
ListIndexError::ListIndexError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

namespace {

// Read and written only in the program folder, by openConfiguration and ZatwierdzJezykClick.
constexpr const char* kConfigFile = "Cfg.ini";
constexpr const char* kExtension = ".lng";

// Qt's own texts (the buttons of message boxes, the file dialogs, the help window's
// search) in Polish while the built-in language is in force, in Qt's English under a
// language file. Without Qt's Polish translations installed they stay English.
void ShowQtTextsInPolish(bool polish) {
    // Static, so it outlives the calls. It is non-empty only while Polish catalogs are installed.
    // When none could be loaded it stays empty, so the next call with polish set tries loading
    // again.
    static QList<QTranslator*> translators;
    if (polish && translators.isEmpty()) {
        for (const char* catalog : {"qtbase", "qt_help"}) {
            // Parented to the application so an installed translator is destroyed with it even if
            // Polish is never switched off.
            auto* t = new QTranslator(QCoreApplication::instance());
            // QTranslator::load joins catalog, "_" and the locale's language to find a file such
            // as qtbase_pl.qm in Qt's translations folder.
            if (t->load(QLocale(QLocale::Polish), QString::fromLatin1(catalog), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(t);
                translators << t;
            } else {
                // A catalog that is not found is dropped, so translators holds only installed
                // ones.
                delete t;
            }
        }
    } else if (!polish) {
        // Each translator is removed before it is deleted, so the application never keeps a
        // pointer to a deleted one.
        for (QTranslator* t : translators) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        translators.clear();
    }
}

// Lets file names be appended by plain concatenation: "/opt/x" becomes "/opt/x/", "a/" stays, and
// "" stays empty.
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

// owner_ is declared before jezyk_, so it is built first and jezyk_ can take its address here.
WindowLanguage::WindowLanguage(QWidget& window, Messages& messages, const QString& programFolder)
    : window_(window), messages_(messages), programFolder_(WithSlash(programFolder)), owner_(&window),
      jezyk_(&owner_) {
    // The store as the window keeps it: a language file named by the code, no window
    // placement, the section of the window's name ("Glowna").
    RegisterMessages(jezyk_, messages_);
    jezyk_.SetAutoNazwaPlikuIni(false);
    jezyk_.SetZachowajPozFormy(false);
    jezyk_.SetNazwaPlikuIni(BuiltInFile);
    jezyk_.Wlasciwosci() = WindowControlKeys();
    jezyk_.SetTypDzialania(TTypDzialania::tData);
    // The hook captures this; it runs inside each CzytajWszystko, including the reads started by
    // readFile.
    jezyk_.AfterCzytajWsz = [this](TWxDataSave*) { JezykAfterCzytajWsz(); };
    // The same decoder is used for Cfg.ini in openConfiguration, so both files are read with one
    // text decoding.
    jezyk_.TextDecoder = DecodeLanguageText;

    // Keys naming no object are skipped, so builtIn_ may hold fewer than 112 entries. QPointer
    // lets restoreBuiltIn skip controls destroyed since then.
    for (const std::string& key : WindowControlKeys()) {
        if (const QtStoreOwner::Target t = owner_.resolve(key))
            builtIn_.push_back({key, QPointer<QObject>(t.object), t.property, t.read()});
    }
}

WindowLanguage::~WindowLanguage() = default;

void WindowLanguage::JezykAfterCzytajWsz() {
    // An exact comparison with "Polski.lng". It must run on every read so that switching to a file
    // removes the Polish Qt catalogs.
    ShowQtTextsInPolish(jezyk_.NazwaPlikuIni() == BuiltInFile);
    if (showMessageTexts)
        showMessageTexts();
    if (jezyk_.NazwaPlikuIni() == BuiltInFile)
        return;
    // A title that already has its spaces (a built-in text that the file did not
    // replace, or one read before) keeps them: loading a language again, or a file
    // without every title, must not widen the titles further each time.
    for (const std::string& name : SectionTitleControls()) {
        if (const QtStoreOwner::Target t = owner_.resolve(name + ".Caption")) {
            const QString title = t.read().toString();
            // Pads only a title that lacks a space at either end: "Help" becomes " Help ", " Help
            // " stays, and " Help" becomes "  Help ".
            if (!title.startsWith(QLatin1Char(' ')) || !title.endsWith(QLatin1Char(' ')))
                t.write(QStringLiteral(" ") + title + QStringLiteral(" "));
        }
    }
}

void WindowLanguage::loadAtStart(const IniFile& configuration) {
    // A missing key yields "Polski". The comparison below is exact, so "polski" is taken as a file
    // name.
    const QString chosen = QString::fromStdString(configuration.readString(Section, "Wybrany", BuiltIn));
    if (chosen != QLatin1String(BuiltIn))
        readFile(chosen);
    else
        JezykAfterCzytajWsz();
}

void WindowLanguage::load(const QString& language) {
    if (language == QLatin1String(BuiltIn))
        restoreBuiltIn();
    else
        readFile(language);
}

void WindowLanguage::readFile(const QString& language) {
    // The file name must be set before the read, because JezykAfterCzytajWsz compares it with
    // BuiltInFile.
    jezyk_.SetNazwaPlikuIni(filePath(language).toStdString());
    jezyk_.CzytajWszystko();
}

void WindowLanguage::restoreBuiltIn() {
    // Writes each saved value back through the same Qt property; controls destroyed since the
    // constructor are skipped.
    for (const Kept& k : builtIn_) {
        if (k.object)
            k.property.write(k.object, k.value);
    }
    // The message texts are reset by assigning a default-constructed Messages.
    messages_ = Messages();
    // Set before the hook runs, so the hook installs the Polish Qt texts and skips the title
    // padding.
    jezyk_.SetNazwaPlikuIni(BuiltInFile);
    JezykAfterCzytajWsz();
}

void WindowLanguage::ZatwierdzJezykClick() {
    QComboBox* list = optionsList();
    // A missing list counts as no selection: -1 is thrown, and nothing is loaded or written.
    const int index = list ? list->currentIndex() : -1;
    if (index < 0)
        throw ListIndexError(index);
    const QString language = list->itemText(index);
    // Loading comes before writing, so a language whose read throws is never recorded as
    // "Wybrany".
    load(language);
    IniFile configuration = openConfiguration();
    configuration.writeString(Section, "Wybrany", language.toStdString());
}

QStringList WindowLanguage::languageFolders() const {
    // The program folder always comes first, so its files win in filePath and its names come first
    // in languages().
    QStringList folders{programFolder_};
    const QString shipped = WithSlash(QString::fromStdString(DataFolder()));
    auto same = [](const QString& a, const QString& b) {
        const QString ca = QFileInfo(a).canonicalFilePath();
        const QString cb = QFileInfo(b).canonicalFilePath();
        // canonicalFilePath is empty for a path that does not exist; then the two strings are
        // compared as given.
        return ca.isEmpty() || cb.isEmpty() ? a == b : ca == cb;
    };
    if (!shipped.isEmpty() && !same(shipped, programFolder_))
        folders << shipped;
    return folders;
}

QStringList WindowLanguage::languages() const {
    QStringList out{QString::fromLatin1(BuiltIn)};
    for (const QString& folder : languageFolders()) {
        QDir dir(folder);
        // Letter case counts in the pattern, as it does for every mask on this system;
        // hidden files take part; folders do not.
        QStringList files = dir.entryList({QStringLiteral("*.lng")},
                                          QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive,
                                          QDir::Unsorted);
        // Sorted by UTF-8 bytes, not by locale, so upper case comes first: "B.lng" sorts before
        // "a.lng".
        std::sort(files.begin(), files.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        for (const QString& file : files) {
            // The case-sensitive pattern ensures the name ends in exactly ".lng", so four
            // characters are removed. A file named just ".lng" gives an empty name and is skipped.
            const QString name = file.chopped(int(qstrlen(kExtension)));
            // An exact, case-sensitive check, so a name found in both folders is listed once, from
            // the program folder.
            if (!name.isEmpty() && !out.contains(name))
                out << name;
        }
    }
    return out;
}

QString WindowLanguage::filePath(const QString& language) const {
    const QString file = language + QLatin1String(kExtension);
    for (const QString& folder : languageFolders()) {
        if (QFileInfo(folder + file).isFile())
            return folder + file;
    }
    // Returned even though no such file exists there; what happens on reading it is left to the
    // store.
    return programFolder_ + file;
}

IniFile WindowLanguage::openConfiguration() const {
    const std::string path = (programFolder_ + QLatin1String(kConfigFile)).toStdString();
    std::string content;
    // Any nonzero result from ReadWholeFile gives an IniFile built from the path alone, without
    // the file's text.
    if (ReadWholeFile(path, content) != 0)
        return IniFile(path);
    return IniFile::fromText(path, DecodeLanguageText(std::move(content)));
}

QComboBox* WindowLanguage::optionsList() const {
    // findChild searches all descendants by objectName and gives null when none matches.
    return window_.findChild<QComboBox*>(QStringLiteral("WyborJezyka"));
}

// A linear search over the saved entries; the first entry with the key wins.
QVariant WindowLanguage::builtInValue(const std::string& key) const {
    for (const Kept& k : builtIn_)
        if (k.key == key)
            return k.value;
    return {};
}

} // namespace kwerda
