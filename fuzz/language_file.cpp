// A language file as found, read as the program reads one: the message texts (the
// command line's --language) and the window's control properties of every kind through
// the property store. Every text that arrives must be valid UTF-8 (a file that is not
// is read as windows-1250); a value that does not convert may end the read with a
// ConversionError, never otherwise. A failed check aborts.
//
// Input: the file.
#include "fuzz/fuzz_folder.h"
#include "lang/data_save.h"
#include "lang/messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kwerda;

[[noreturn]] void Fails(const char* what, std::string_view key) {
    std::fprintf(stderr, "language_file: %s (%.*s)\n", what, int(key.size()), key.data());
    std::abort();
}

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// One component "K" with a property of every kind; the window's store has such ones.
class Owner : public StoreOwner {
public:
    std::vector<std::pair<std::string, PropertyValue>> assigned;
    std::string name() const override { return "Glowna"; }
    std::vector<std::string> componentNames() const override { return {"K"}; }
    std::vector<PropertyInfo> properties(size_t) override {
        std::vector<PropertyInfo> out;
        auto prop = [&](const char* p, PropertyKind k, std::vector<std::pair<std::string, int32_t>> names = {}) {
            out.push_back({p, k, std::move(names), [this, p](const PropertyValue& v) { assigned.push_back({p, v}); }});
        };
        prop("Caption", PropertyKind::String);
        prop("Tag", PropertyKind::Integer);
        prop("Znak", PropertyKind::Char);
        prop("WZnak", PropertyKind::WideChar);
        prop("Align", PropertyKind::Enumeration, {{"alNone", 0}, {"alTop", 1}, {"alClient", 5}});
        prop("Ratio", PropertyKind::Float);
        prop("Anchors", PropertyKind::Set, {{"akLeft", 0}, {"akTop", 1}, {"akFar", 40}});
        prop("Value", PropertyKind::Variant);
        prop("Big", PropertyKind::Int64);
        prop("Font", PropertyKind::Other);
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Folder folder;
    const std::string path = folder.write("Test.lng", std::string(reinterpret_cast<const char*>(data), size));

    Messages m;
    std::string error;
    if (!LoadLanguageMessages(path, m, &error)) Fails("a file that exists could not be read", error);
    for (const Messages::Entry& e : Messages::entries()) {
        const std::string& text = m.*e.text;
        if (!ValidUtf8(text)) Fails("a message text is not UTF-8", e.key);
        // The texts are shown through these; none may fail on any text.
        (void)FormatMessage(text, {"1", "2", "3"});
        (void)ExpressionLabelCaption(text);
        (void)LicenceNoticeText(text);
    }

    Owner owner;
    TWxDataSave store(&owner);
    store.SetTypDzialania(TTypDzialania::tLanguage);
    store.SetAutoNazwaPlikuIni(false);
    store.SetAutoSekcjaIni(false);
    store.SetNazwaPlikuIni(path);
    store.SetSekcjaIni(kLanguageSection);
    store.TextDecoder = DecodeLanguageText;
    store.Wlasciwosci() = {"K.Caption", "K.Tag",    "K.Znak", "K.WZnak", "K.Align",  "K.Ratio",
                           "K.Anchors", "K.Value",  "K.Big",  "K.Font",  "K.Nothing", "Nobody.Caption"};
    unsigned char block[16] = {};
    store.DodajZmienna("Blok", block, sizeof block, 1);
    try {
        store.CzytajWszystko();
    } catch (const ConversionError&) {
        // A value that does not convert ends the read, as it does in the window.
    }
    for (const auto& [name, value] : owner.assigned)
        if (const auto* s = std::get_if<std::string>(&value); s && !ValidUtf8(*s)) Fails("a property text is not UTF-8", name);
    return 0;
}
