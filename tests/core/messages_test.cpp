/*
 * Tests how language files fill a Messages object: every message field is registered with a data
 * store in table order, only the keys found in the language section replace built-in texts, quoted
 * values keep their spaces, and UTF-8 or windows-1250 files arrive as UTF-8. It also checks
 * failure on missing files, the '#' conversions and language file path lookup. The shipped English
 * file is checked against the control key list and the message table. Each test works in a
 * temporary folder of its own, which the fixture creates before the test and removes afterwards.
 */
#include "lang/messages.h"

#include "lang/data_save.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder for the language files it writes, and undoes any program folder a
// test sets.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, whatever the test's name holds ('/' in parameterised
        // names): removed whole afterwards.
        std::string tmpl = (fs::temp_directory_path() / "kwerda-msg-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so tmpl holds the
        // created folder's name afterwards; a null result means no folder was made, and the test
        // stops here.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The program folder is reset first, so no later test resolves names into the folder about
        // to be removed.
        SetProgramFolder("");
        fs::remove_all(dir_);
    }
    // Writes the bytes unaltered in binary mode, so CR LF pairs and a byte order mark reach the
    // loader as given. The temporary stream closes at the end of the statement, so the file is
    // complete before its path is returned.
    std::string make(const std::string& bytes, const std::string& name = "Test.lng") const {
        std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

TEST_F(MessagesTest, RegistersEveryTextInTableOrder) {
    Messages m;
    TWxDataSave store;
    RegisterMessages(store, m);
    const auto& v = store.TItemsUserStore();
    ASSERT_EQ(v.size(), Messages::entries().size());
    // The first language files' nineteen keys come first, in their order.
    EXPECT_EQ(std::string(Messages::entries()[0].key), "JStanWyrazenieZawieraBledy");
    EXPECT_EQ(std::string(Messages::entries()[18].key), "JMLicencja");
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].Nazwa, Messages::entries()[i].key);
        // Each item must hold the address of that field in this very object m, reached through the
        // entry's pointer to member, so the store writes straight into m.
        EXPECT_EQ(v[i].Adres, &(m.*Messages::entries()[i].text));
        EXPECT_EQ(v[i].Rozmiar, 0);
        EXPECT_EQ(v[i].Rodzaj, 0);
    }
    EXPECT_EQ(v[0].Nazwa, "JStanWyrazenieZawieraBledy");
    EXPECT_EQ(v[11].Nazwa, "JEksportWygenerowanoPrzyPomocy");
    EXPECT_EQ(v[18].Nazwa, "JMLicencja");
}

// The file mixes a known key, a key in lower case, an unknown key and a control key in the
// language section, plus a message key in another section.
TEST_F(MessagesTest, LoadReplacesExactlyTheKeysTheFileHolds) {
    Messages m;
    const Messages builtIn;
    ASSERT_TRUE(LoadLanguageMessages(make("[Glowna]\r\nJEksportLp=No.\r\njstanzamieniono=Replaced %s\r\n"
                                          "JNieznany=ignored\r\nStart.Caption=Go\r\n[Inna]\r\nJEksportPlik=x\r\n"),
                                     m));
    EXPECT_EQ(m.JEksportLp, "No.");
    // The lower-case key still reaches JStanZamieniono, so keys are matched without regard to
    // case.
    EXPECT_EQ(m.JStanZamieniono, "Replaced %s");
    // JEksportPlik stands only in [Inna], which is not read, so the built-in text stays.
    EXPECT_EQ(m.JEksportPlik, builtIn.JEksportPlik);
    EXPECT_EQ(m.JMLicencja, builtIn.JMLicencja);

    // A later file keeps what it lacks from the earlier one.
    ASSERT_TRUE(LoadLanguageMessages(make("[Glowna]\r\nJEksportPlik=File\r\n", "Second.lng"), m));
    EXPECT_EQ(m.JEksportLp, "No.");
    EXPECT_EQ(m.JEksportPlik, "File");
}

// Enclosing quotes are removed and keep the spaces inside them; an unquoted value is trimmed at
// both ends.
TEST_F(MessagesTest, QuotedValueKeepsTrailingSpace) {
    Messages m;
    ASSERT_TRUE(LoadLanguageMessages(make("[Glowna]\nJWynikiWyszukiwaniaPlik=\"File: \"\nJEksportTekst=  Text  \n"), m));
    EXPECT_EQ(m.JWynikiWyszukiwaniaPlik, "File: ");
    EXPECT_EQ(m.JEksportTekst, "Text");
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    std::string text;  // UTF-8
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class LanguageEncodingTest : public MessagesTest, public ::testing::WithParamInterface<EncodingCase> {};

// Every case holds JEksportTekst in the language section; whatever the file's encoding, the field
// must come out as the UTF-8 text of the case.
TEST_P(LanguageEncodingTest, MessagesArriveInUtf8) {
    Messages m;
    ASSERT_TRUE(LoadLanguageMessages(make(GetParam().bytes), m));
    EXPECT_EQ(m.JEksportTekst, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LanguageEncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8", "[Glowna]\nJEksportTekst=Tekst źródłowy\n", "Tekst źródłowy"},
        EncodingCase{"Utf8WithByteOrderMark", "\xEF\xBB\xBF[Glowna]\nJEksportTekst=Zażółć\n", "Zażółć"},
        EncodingCase{"Windows1250", "[Glowna]\nJEksportTekst=Zamieniono ci\xB9g\xF3w \x9C\xE6\n", "Zamieniono ciągów ść"},
        EncodingCase{"Windows1250CrLf", "[Glowna]\r\nJEksportTekst=\xA3\xF3\x64\x9F\r\n", "Łódź"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid UTF-8 is returned as it is, minus a leading byte order mark; any other text is read byte
// by byte as windows-1250.
TEST_F(MessagesTest, DecodeLanguageText) {
    EXPECT_EQ(DecodeLanguageText("abc"), "abc");
    EXPECT_EQ(DecodeLanguageText("\xEF\xBB\xBF" "abc"), "abc");
    EXPECT_EQ(DecodeLanguageText("\xA5\xB9"), "Ąą");
    // Overlong and surrogate forms are not UTF-8.
    EXPECT_EQ(DecodeLanguageText("\xC0\xAF"), "ŔŻ");
    EXPECT_EQ(DecodeLanguageText("\xED\xA0\x80"), "í\u00A0€");
}

TEST_F(MessagesTest, MissingFileFailsAndChangesNothing) {
    Messages m;
    std::string error;
    const std::string p = (dir_ / "Brak.lng").string();
    // The error text must name the path that failed, and the object keeps its built-in texts.
    EXPECT_FALSE(LoadLanguageMessages(p, m, &error));
    EXPECT_NE(error.find(p), std::string::npos) << error;
    EXPECT_EQ(m.JEksportLp, Messages().JEksportLp);
    // A folder path also fails, since it is not a file that can be read.
    EXPECT_FALSE(LoadLanguageMessages(dir_.string(), m, &error));  // a folder is no file
}

TEST_F(MessagesTest, HashConversions) {
    EXPECT_EQ(ExpressionLabelCaption("Szukane#wyrażenie"), "Szukane\nwyrażenie");
    EXPECT_EQ(ExpressionLabelCaption("no hash"), "no hash");
    // Each '#' gives two line breaks here, so "##" between b and c gives four.
    EXPECT_EQ(LicenceNoticeText("a#b##c"), "a\n\nb\n\n\n\nc");
}

// A bare name resolves to name.lng in the program folder, even when no such file exists. A name
// with a folder is taken as given.
TEST_F(MessagesTest, LanguageFilePathByNameOrPath) {
    SetProgramFolder(dir_.string());
    make("[Glowna]\n", "Deutsch.lng");
    EXPECT_EQ(LanguageFilePath("Deutsch"), (dir_ / "Deutsch.lng").string());
    EXPECT_EQ(LanguageFilePath("/some/where/Mine.lng"), "/some/where/Mine.lng");
    EXPECT_EQ(LanguageFilePath("Nowhere"), (dir_ / "Nowhere.lng").string());
}

// ---- The shipped English file ----

const char* const kControlKeys[] = {
    "CaleSlowa1.Caption", "CaleSlowa2.Caption", "CofnijZamiane.Caption", "CofnijZamiane.Hint",
    "Copyrighty.Caption", "DialogEksportuWynikow.Filter",
    "DialogOtwieraniaDzwieku.Filter", "DialogOtwieraniaPliku.Filter", "DialogOtwieraniaUstawien.Filter",
    "DialogOtwieraniaWynikow.Filter", "DialogZapisywaniaPliku.Filter", "DialogZapisywaniaUstawien.Filter",
    "DialogZapisywaniaWynikow.Filter", "DomyslnyDzwiekInformacji.Caption", "EksportujWyniki1.Caption",
    "EksportujWyniki1.Hint", "GEksport.Caption", "GJezyk.Caption", "GWynikiWyszukiwania.Caption",
    "GZakonczenieWyszukiwania.Caption", "Indeks.Caption", "Indeks.Hint", "IstotnaWielkoscLiter1.Caption",
    "IstotnaWielkoscLiter2.Caption", "KolorZnalezionegoTekstu.Hint", "KrawedzTabeli.Hint",
    "LIloscZnakowOtoczenia.Caption", "LKatalog.Caption", "LKolorZnalezionegoTekstu.Caption",
    "LKrawedzTabeli.Caption", "LMaska.Caption", "LWyklucz.Caption", "LNieparzystyRzad.Caption", "LOpcje1.Caption",
    "LOpcje2.Caption", "LParzystyRzad.Caption", "LPomoc.Caption", "LSkroconaPomoc.Caption", "LStronaKodowa.Caption", "LTekst.Caption",
    "LTekstNaglowka.Caption", "LTekstTest.Caption", "LTest.Caption", "LTloNaglowka.Caption",
    "LTloStrony.Caption", "LWyrazenieTest.Caption", "LZamienNa1.Caption", "LZamienNa2.Caption",
    "LZnakOtwierajacy.Caption", "LZnakSeparatora.Caption", "LZnakZamykajacy.Caption",
    "LZnalezionyTekst.Caption", "Mail.Hint", "Nastepny.Caption", "NastepnyTest.Caption",
    "NieparzystyRzad.Hint", "OdtwarzajDzwiek.Caption", "OtworzPoZapisaniu.Caption", "ParzystyRzad.Hint", "PlikiIgnorowania.Hint", "PomijajUkryte.Hint",
    "Podglad.Caption", "Podglad.Hint", "Podkatalogi.Hint", "Poradnik.Caption", "Poradnik.Hint", "Postep.Path", "Przegladaj.Hint",
    "PrzegladajDzwiek.Hint", "PrzeszukujPlikiTekstowe.Caption", "SpisTresci.Caption", "SpisTresci.Hint",
    "Stan.Path", "StanTest.Path", "Start.Caption", "Strona.Caption", "Strona.Hint", "Strona.URL",
    "Tekst.Hint", "TekstNaglowka.Hint", "TloNaglowka.Hint", "TloStrony.Hint", "Tlumacz.Caption",
    "TrybWieloliniowy1.Caption", "TrybWieloliniowy2.Caption", "WczytajPlik.Caption", "WczytajPlik.Hint",
    "WczytajWyniki1.Caption", "WczytajWyniki1.Hint", "WczytajWyrazenie1.Caption", "WczytajWyrazenie1.Hint",
    "Wszystkie.Caption", "Wyklucz.Hint", "WyrazenieRegularne1.Caption", "WyrazenieRegularne2.Caption", "Zamieniaj1.Hint",
    "Zamieniaj2.Hint", "Zamknij.Caption", "Zamknij.Hint", "ZapisujCrLf.Caption", "ZapiszPlik.Caption", "ZapiszPlik.Hint",
    "ZapiszPlikJako.Caption", "ZapiszPlikJako.Hint", "ZapiszWyniki1.Caption", "ZapiszWyniki1.Hint",
    "ZapiszWyrazenie1.Caption", "ZapiszWyrazenie1.Hint", "Zatrzymaj.Caption", "ZatwierdzJezyk.Hint",
    "Znajdz.Caption", "ZnajdzTest.Caption", "ZnalezionyTekst.Hint", "ZOpcje.Caption", "ZPomoc.Caption",
    "ZPrzeszukajPlik.Caption", "ZSzukajWPlikach.Caption",
};

// KWERDA_SOURCE_DIR comes from the build, so the test reads the English file in the source tree.
std::string EnglishFile() { return std::string(KWERDA_SOURCE_DIR) + "/lang/English.lng"; }

TEST_F(MessagesTest, EnglishFileHoldsEveryControlAndMessageKey) {
    // Guards the list itself, so a key dropped from or added to the list shows up as a changed
    // count.
    ASSERT_EQ(std::size(kControlKeys), 117u);
    IniFile ini(EnglishFile());
    std::set<std::string> expected(std::begin(kControlKeys), std::end(kControlKeys));
    for (const Messages::Entry& e : Messages::entries()) expected.insert(e.key);
    const std::vector<std::string> keys = ini.readSection(kLanguageSection);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected);
    // The set comparison above hides keys written twice; comparing the raw count with the set size
    // finds them.
    EXPECT_EQ(keys.size(), expected.size()) << "a key stands twice";
    for (const std::string& k : keys) EXPECT_FALSE(ini.readString(kLanguageSection, k, "").empty()) << k;
    // DecodeLanguageText leaves valid UTF-8 without a byte order mark unchanged, so any change
    // means the file is not plain UTF-8.
    EXPECT_EQ(DecodeLanguageText(ini.text()), ini.text()) << "not UTF-8";
}

TEST_F(MessagesTest, EnglishExportFilterHasFiveEntriesInOrder) {
    IniFile ini(EnglishFile());
    std::string filter = ini.readString(kLanguageSection, "DialogEksportuWynikow.Filter", "");
    std::vector<std::string> parts;
    // Splits on '|': each piece runs up to the next bar, and the last piece runs to the end
    // (substr with npos), for example "a|b" gives "a" and "b". Five entries of description and
    // mask give ten parts, with the masks at odd indexes.
    for (size_t start = 0;;) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    ASSERT_EQ(parts.size(), 10u) << filter;
    EXPECT_EQ(parts[1], "*.txt");
    EXPECT_EQ(parts[3], "*.txt");
    EXPECT_EQ(parts[5], "*.txt");
    EXPECT_EQ(parts[7], "*.htm");
    EXPECT_EQ(parts[9], "*.htm");
    EXPECT_NE(parts[0].find("comma"), std::string::npos);
    EXPECT_NE(parts[8].find("HTML"), std::string::npos);
    EXPECT_NE(parts[8].find("table"), std::string::npos);
}

TEST_F(MessagesTest, EnglishMessagesLoad) {
    Messages m;
    ASSERT_TRUE(LoadLanguageMessages(EnglishFile(), m));
    // The three arguments fill the message's placeholders in order.
    EXPECT_EQ(FormatMessage(m.JStanZnalezionoWPlikach, {"3", "2", "0.01"}),
              "Found 3 matching strings in 2 files in 0.01 seconds");
    EXPECT_EQ(m.JWynikiWyszukiwaniaPlik, "File: ");
    EXPECT_EQ(m.JPlikPomocy, "Help.qch");
    EXPECT_EQ(ExpressionLabelCaption(m.JMSzukaneWyrazenie), "Search\nexpression");
    const Messages builtIn;
    // Each message must differ from its built-in text; one left equal is named in the failure.
    for (const Messages::Entry& e : Messages::entries())
        EXPECT_NE(m.*e.text, builtIn.*e.text) << e.key << " is not translated";
}

} // namespace
} // namespace kwerda
