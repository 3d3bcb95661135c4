#pragma once
// The languages of the main window: the property store `Jezyk` over the window's
// controls (the 112 control keys of WindowControlKeys()) and the window's message
// texts (the message keys), the built-in language "Polski" that needs no file, the
// language files of the program folder, and the options page's language command.
//
// The window is reached by its controls' names only: the texts through the store's
// entries, the options page's list `WyborJezyka` by objectName. The window connects
// its button `ZatwierdzJezyk` to ZatwierdzJezykClick.
#include "lang/data_save.h"
#include "lang/messages.h"
#include "lang/qt/qt_store_owner.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace kwerda {

class IniFile;

// The 112 entries "Component.Property" of the window's store, in their order.
const std::vector<std::string>& WindowControlKeys();

// The nine section titles that sit on a group frame or a dividing line; a language
// file gives them without their surrounding spaces.
const std::vector<std::string>& SectionTitleControls();

// The list's error for a command that needs a selected item and finds none:
// "List index out of bounds (-1)".
class ListIndexError : public std::out_of_range {
public:
    explicit ListIndexError(int index);
};

class WindowLanguage : public QObject {
public:
    // The built-in language and the file name the store holds while it is in force.
    static constexpr const char* BuiltIn = "Polski";
    static constexpr const char* BuiltInFile = "Polski.lng";
    static constexpr const char* Section = "Jezyk";   // of "Cfg.ini"

    // window: the main window, with all its controls built and holding their built-in
    // texts (they are kept here for a return to the built-in language). messages: the
    // window's message texts. Both must outlive this object. programFolder ends in '/'.
    // Registers the message texts with the store.
    WindowLanguage(QWidget& window, Messages& messages, const QString& programFolder);
    ~WindowLanguage() override;

    TWxDataSave& Jezyk() { return jezyk_; }
    QtStoreOwner& storeOwner() { return owner_; }

    // Puts the message texts into the controls built from them (the expression labels
    // and the usage terms). Set by the window; run by JezykAfterCzytajWsz.
    std::function<void()> showMessageTexts;

    // After every language read: the message texts into their controls; when a
    // language file was named (the store's file is not "Polski.lng"), one space on each
    // side of the nine section titles that lack them. The titles stay centred over
    // their frames and lines by the window's layouts.
    void JezykAfterCzytajWsz();

    // Start: the language chosen in "Cfg.ini" (section "Jezyk", key "Wybrany", default
    // "Polski"). "Polski" (exactly) reads no file; any other name reads its file.
    void loadAtStart(const IniFile& configuration);
    // Brings a language in force at once: "Polski" restores the built-in texts of every
    // control and message; another name reads its language file (see filePath), whose
    // keys replace the texts they name. A file value that does not convert for a
    // property raises ConversionError and ends the read there.
    void load(const QString& language);

    // The options page's command: applies the language selected in `WyborJezyka` and
    // keeps it as "Wybrany" in "Cfg.ini". Throws ListIndexError when nothing is
    // selected (nothing is loaded or written), ConversionError from the read, and
    // IniWriteError when "Cfg.ini" cannot be written.
    void ZatwierdzJezykClick();

    // "Polski", then the name (without ".lng") of every "*.lng" file of
    // languageFolders(), each folder's files in name order; a name already listed is
    // not listed again.
    QStringList languages() const;
    // The program folder, then the data folder (the shipped languages: the executable's
    // folder, or share/kwerda when installed) when it is another one.
    QStringList languageFolders() const;
    // NAME.lng in the first language folder that holds it; the program folder's
    // NAME.lng when none does.
    QString filePath(const QString& language) const;

    // "Cfg.ini" of the program folder, its text decoded as the window reads it.
    IniFile openConfiguration() const;
    // The options page's language list (`WyborJezyka` of the window).
    QComboBox* optionsList() const;

    // The built-in value of a control key, as the window had it when this object was
    // made (invalid for a key that names nothing).
    QVariant builtInValue(const std::string& key) const;

private:
    struct Kept {
        std::string key;
        QPointer<QObject> object;
        QMetaProperty property;
        QVariant value;
    };

    void readFile(const QString& language);
    void restoreBuiltIn();

    QWidget& window_;
    Messages& messages_;
    QString programFolder_;
    QtStoreOwner owner_;
    TWxDataSave jezyk_;
    std::vector<Kept> builtIn_;
};

} // namespace kwerda
