#pragma once
// TWxDataSave, the property store: loads the values of one INI section into published
// properties of the components that its owner form owns (entries "Component.Property"
// of Wlasciwosci) and into program variables registered under a key (DodajZmienna).
// It only reads; it never creates or changes a file.
//
// Components are reached through StoreOwner, a small interface of our own: the window
// plugs Qt's meta-object system into it, tests use plain fakes.
#include "platform/ini_file.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kwerda {

// Kinds of published properties, and what a value of each kind is assigned as.
enum class PropertyKind {
    Integer,     // int32_t
    Char,        // uint32_t: the first byte of the text
    WideChar,    // uint32_t: the first character of the text (UTF-8 decoded)
    Enumeration, // int32_t: the ordinal
    Float,       // double
    String,      // std::string
    Set,         // uint32_t: bit n set for the element of ordinal n
    Variant,     // std::string: a string variant
    Int64,       // int64_t
    Other,       // class, method, array, record, interface: never assigned
};

using PropertyValue = std::variant<int32_t, uint32_t, int64_t, double, std::string>;

struct PropertyInfo {
    std::string name;
    PropertyKind kind = PropertyKind::Other;
    // Enumeration: its values; set: the values of its base enumeration. Name and ordinal.
    std::vector<std::pair<std::string, int32_t>> valueNames;
    // Assigns a value of the kind's type (see PropertyKind).
    std::function<void(const PropertyValue&)> set;
};

// The owner form seen as a form: bounds and window state, for CzytajPozycjeFormy.
class StoreForm {
public:
    virtual ~StoreForm() = default;
    // True for the two resizable border styles (sizeable window, sizeable tool window).
    virtual bool resizable() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual int32_t top() const = 0;
    virtual int32_t left() const = 0;
    // 0 normal, 1 minimized, 2 maximized.
    virtual int32_t windowState() const = 0;
    virtual void setWidth(int32_t) = 0;
    virtual void setHeight(int32_t) = 0;
    virtual void setTop(int32_t) = 0;
    virtual void setLeft(int32_t) = 0;
    // May throw; the store ignores what it throws.
    virtual void setWindowState(int32_t) = 0;
};

// The component that owns the store, with the components it owns in turn.
class StoreOwner {
public:
    virtual ~StoreOwner() = default;
    virtual std::string name() const = 0;
    // Names of the owned components, in order (the owner itself not among them).
    virtual std::vector<std::string> componentNames() const = 0;
    // Published properties of component i (an index into componentNames()), in declared
    // order. Their setters stay usable while the component lives.
    virtual std::vector<PropertyInfo> properties(size_t component) = 0;
    // The owner as a form, or nullptr when it is not one.
    virtual StoreForm* form() { return nullptr; }
};

// The platform's conversion error: a value that is no number for a floating-point or
// 64-bit integer property. It ends the read that met it.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TTypDzialania { tData, tLanguage };

class TWxDataSave {
public:
    // A new store: empty Wlasciwosci, ZachowajPozFormy on,
    // AutoNazwaPlikuIni on (derives the file name), AutoSekcjaIni on (takes the owner's
    // name), TypDzialania tData, no registered variables. owner may be null; it must
    // outlive the store.
    explicit TWxDataSave(StoreOwner* owner = nullptr);

    // ---- Settings, with the setter rules ----
    bool AutoNazwaPlikuIni() const { return autoNazwaPlikuIni_; }
    // True derives the file name at once: the executable's path with its extension
    // replaced by ".ini". False keeps the name last stored.
    void SetAutoNazwaPlikuIni(bool on);
    bool AutoSekcjaIni() const { return autoSekcjaIni_; }
    // True takes the owner's name as the section at once ("" without an owner).
    void SetAutoSekcjaIni(bool on);
    bool ZachowajPozFormy() const { return zachowajPozFormy_; }
    void SetZachowajPozFormy(bool on) { zachowajPozFormy_ = on; }
    const std::string& NazwaPlikuIni() const { return nazwaPlikuIni_; }
    // Ignored (the derived name is stored again) while AutoNazwaPlikuIni is on;
    // otherwise stored unchanged, a relative name staying relative.
    void SetNazwaPlikuIni(const std::string& name);
    const std::string& SekcjaIni() const { return sekcjaIni_; }
    // Ignored (the owner's name is stored again) while AutoSekcjaIni is on.
    void SetSekcjaIni(const std::string& name);
    // Entries "Component.Property", one per line.
    std::vector<std::string>& Wlasciwosci() { return wlasciwosci_; }
    const std::vector<std::string>& Wlasciwosci() const { return wlasciwosci_; }
    TTypDzialania TypDzialania() const { return typDzialania_; }
    // tLanguage also turns AutoNazwaPlikuIni and ZachowajPozFormy off, as plain changes:
    // nothing is derived again. tData changes nothing else.
    void SetTypDzialania(TTypDzialania t);

    // ---- Events ----
    // Raised after the registered variables were read, with the open reader; the section
    // exists when it is raised.
    std::function<void(TWxDataSave* sender, const IniFile& ini)> OnCzytajZmienne;
    // Raised first and last in every whole read, whether or not the file exists.
    std::function<void(TWxDataSave* sender)> BeforeCzytajWsz;
    std::function<void(TWxDataSave* sender)> AfterCzytajWsz;

    // Turns the file's bytes into the text that is read, in UTF-8 (for example a language
    // file in another encoding); a value cut to its 2047 bytes then ends at a whole
    // character. Unset: the bytes are read as they are.
    std::function<std::string(std::string bytes)> TextDecoder;

    // ---- Registered variables ----
    // Appends a variable under the key nazwa. rodzaj 0: adres is a std::string that
    // receives the value's text (rozmiar unused). rodzaj 1: adres is a block of rozmiar
    // bytes that receives the value read as hexadecimal digit pairs. Other kinds are
    // accepted and never loaded. Ignored without an error when nazwa is empty, adres is
    // null, rodzaj is not 0 and rozmiar is negative, or nazwa is already registered
    // (exact comparison: the first registration wins). The store does not own the
    // variables; they must outlive it.
    void DodajZmienna(const std::string& nazwa, void* adres, int32_t rozmiar, uint8_t rodzaj);

    struct TUserItemStore {
        std::string Nazwa;
        void* Adres = nullptr;
        int32_t Rozmiar = 0;
        uint8_t Rodzaj = 0;
    };
    const std::vector<TUserItemStore>& TItemsUserStore() const { return zmienne_; }

    // ---- Reading ----
    // BeforeCzytajWsz, CzytajWlasciwosci, CzytajZmienne, AfterCzytajWsz. A conversion
    // error (ConversionError) ends the read where it happens: later entries, the
    // variables and AfterCzytajWsz are skipped and the error reaches the caller.
    void CzytajWszystko();
    // Loads the entries of Wlasciwosci into the owner's components (first the form's
    // bounds when ZachowajPozFormy is on). Stops without a change when there is no owner,
    // no section name, no file (a folder does not count), or no key in the section.
    void CzytajWlasciwosci();
    // Restores the owner form's width and height (resizable forms only), top, left and
    // window state from the keys "<form name>.Width" and so on.
    void CzytajPozycjeFormy();
    // Loads the registered variables whose keys the section holds, then raises
    // OnCzytajZmienne.
    void CzytajZmienne();

private:
    void refreshNames();
    bool fileExists() const;
    IniFile openReader() const;
    void assign(const PropertyInfo& p, const std::string& text);

    StoreOwner* owner_;
    bool autoNazwaPlikuIni_ = false;
    bool autoSekcjaIni_ = false;
    bool zachowajPozFormy_ = true;
    std::string nazwaPlikuIni_;
    std::string sekcjaIni_;
    std::vector<std::string> wlasciwosci_;
    TTypDzialania typDzialania_ = TTypDzialania::tData;
    std::vector<TUserItemStore> zmienne_;
};

} // namespace kwerda
