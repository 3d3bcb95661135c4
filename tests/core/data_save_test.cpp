/*
 * Tests TWxDataSave against FakeOwner, a fake form whose setters record what they receive. Each
 * test writes an INI-style file into its own temporary folder and points a store at it through
 * store(). It then lists entries in Wlasciwosci or registers variables with DodajZmienna, calls
 * CzytajWszystko, and checks what reached the fake. Property assignments land in assigned under
 * "Component.Property", and position and window state land in plain members, so assertions read
 * the result directly. The cases cover the setter rules for the automatic names, conversion by
 * PropertyKind, conversion errors that end a read, missing files, the order of events, form
 * position and hex-block variables.
 */
#include "lang/data_save.h"

#include "platform/program_folder.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

// A form with named components whose properties record what the store assigns.
class FakeOwner : public StoreOwner, public StoreForm {
public:
    // One component as the store sees it; its index in components is the index properties() takes.
    struct Component {
        std::string name;
        std::vector<PropertyInfo> props;
    };

    // Returned by name(); tests change it to show that the section follows the owner's current
    // name.
    std::string ownerName = "Glowna";
    std::vector<Component> components;
    // Tests clear it between reads so that a second read shows only what that read set.
    std::map<std::string, PropertyValue> assigned;  // "Component.Property" -> value
    // When false, form() returns nullptr, so the store has no form to position.
    bool isForm = true;
    bool sizeable = true;
    // Current position and state; the setters overwrite them, so after a read they hold what the
    // store set, or these starting values where nothing was set.
    int32_t w = 600, h = 420, t = 10, l = 20, state = 0;
    // Makes setWindowState throw, to show that a failing state does not end the read.
    bool stateThrows = false;

    // A component with one property of every kind.
    void addComponent(const std::string& name) {
        Component c{name, {}};
        // prop adds one PropertyInfo whose setter writes the value into assigned under "name.p";
        // names holds the name-to-ordinal pairs that enumerations and sets convert with.
        auto prop = [&](const std::string& p, PropertyKind k, std::vector<std::pair<std::string, int32_t>> names = {}) {
            std::string key = name + "." + p;
            // The key and this are captured by value, so the setter still works after c is moved
            // into components.
            c.props.push_back({p, k, std::move(names), [this, key](const PropertyValue& v) { assigned[key] = v; }});
        };
        prop("Caption", PropertyKind::String);
        prop("Hint", PropertyKind::String);
        prop("Tag", PropertyKind::Integer);
        prop("Znak", PropertyKind::Char);
        prop("WZnak", PropertyKind::WideChar);
        // ALTOP (2) and alTop (1) differ only by case; EnumerationLowestOrdinalFirst shows that
        // "altop" gives 1, the lower ordinal.
        prop("Align", PropertyKind::Enumeration, {{"alClient", 5}, {"ALTOP", 2}, {"alNone", 0}, {"alTop", 1}});
        prop("Ratio", PropertyKind::Float);
        // akFar has ordinal 40, beyond the 32 bits of a set value, and SetOrdinalAbove31Dropped
        // shows it contributes nothing.
        prop("Anchors", PropertyKind::Set, {{"akLeft", 0}, {"akTop", 1}, {"akRight", 2}, {"akBottom", 3}, {"akFar", 40}});
        prop("Value", PropertyKind::Variant);
        prop("Big", PropertyKind::Int64);
        // A property of kind Other, which KindsThatTakeNothing shows is never assigned.
        prop("Font", PropertyKind::Other);
        components.push_back(std::move(c));
    }

    std::string name() const override { return ownerName; }
    std::vector<std::string> componentNames() const override {
        std::vector<std::string> out;
        for (const Component& c : components) out.push_back(c.name);
        return out;
    }
    // at() throws std::out_of_range for an index past the end instead of reading outside the
    // vector.
    std::vector<PropertyInfo> properties(size_t i) override { return components.at(i).props; }
    StoreForm* form() override { return isForm ? this : nullptr; }

    bool resizable() const override { return sizeable; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    int32_t top() const override { return t; }
    int32_t left() const override { return l; }
    int32_t windowState() const override { return state; }
    void setWidth(int32_t v) override { w = v; }
    void setHeight(int32_t v) override { h = v; }
    void setTop(int32_t v) override { t = v; }
    void setLeft(int32_t v) override { l = v; }
    void setWindowState(int32_t v) override {
        if (stateThrows) throw std::runtime_error("no such state");
        state = v;
    }
};

// Gives every test its own temporary folder and an owner with the components Start and Zatrzymaj,
// each carrying every property from addComponent.
class DataSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, whatever the test's name holds ('/' in parameterised
        // names): removed whole afterwards.
        std::string tmpl = (fs::temp_directory_path() / "kwerda-store-XXXXXX").string();
        // mkdtemp replaces XXXXXX in place and creates the folder, returning nullptr on failure; a
        // fatal failure in SetUp keeps the test body from running with an empty dir_.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        owner_.addComponent("Start");
        owner_.addComponent("Zatrzymaj");
    }
    // remove_all deletes the folder together with every file the test wrote.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes bytes verbatim in binary mode, so line endings are not translated; the temporary
    // stream closes at the end of the statement, before the path is returned. Calling it again
    // with the same name replaces the file.
    std::string make(const std::string& bytes, const std::string& name = "Polski.lng") const {
        std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A store reading section "Glowna" of file, as the window's Jezyk does.
    std::unique_ptr<TWxDataSave> store(const std::string& file) {
        auto s = std::make_unique<TWxDataSave>(&owner_);
        // With the automatic file name off, SetNazwaPlikuIni takes effect. Position entries are
        // skipped unless a test turns ZachowajPozFormy back on. The section stays automatic, so it
        // is the owner's name.
        s->SetAutoNazwaPlikuIni(false);
        s->SetZachowajPozFormy(false);
        s->SetNazwaPlikuIni(file);
        return s;
    }
    fs::path dir_;
    FakeOwner owner_;
};

// ---- Setter rules ----

TEST_F(DataSaveTest, ConstructionDerivesNames) {
    // A store made with an owner starts in tData with every automatic option on and with no
    // properties or variables.
    TWxDataSave s(&owner_);
    EXPECT_TRUE(s.AutoNazwaPlikuIni());
    EXPECT_TRUE(s.AutoSekcjaIni());
    EXPECT_TRUE(s.ZachowajPozFormy());
    EXPECT_EQ(s.TypDzialania(), TTypDzialania::tData);
    EXPECT_TRUE(s.Wlasciwosci().empty());
    EXPECT_TRUE(s.TItemsUserStore().empty());
    EXPECT_EQ(s.SekcjaIni(), "Glowna");
    // The expected name is the executable path with its extension replaced by .ini, where a dot
    // counts only after the last slash: /opt/kw.d/kwerda gives /opt/kw.d/kwerda.ini, while
    // /opt/app.bin gives /opt/app.ini.
    std::string exe = ExecutablePath();
    std::string stem = exe.substr(0, exe.rfind('.') > exe.rfind('/') && exe.rfind('.') != std::string::npos
                                         ? exe.rfind('.') : exe.size());
    EXPECT_EQ(s.NazwaPlikuIni(), stem + ".ini");

    // Without an owner there is no name to derive a section from, so the section is empty.
    TWxDataSave ownerless;
    EXPECT_EQ(ownerless.SekcjaIni(), "");
}

TEST_F(DataSaveTest, AssignedNamesIgnoredWhileAuto) {
    TWxDataSave s(&owner_);
    const std::string derived = s.NazwaPlikuIni();
    // While the automatic options are on, assigned names are dropped rather than kept for later.
    s.SetNazwaPlikuIni("Polski.lng");
    s.SetSekcjaIni("Inna");
    EXPECT_EQ(s.NazwaPlikuIni(), derived);
    EXPECT_EQ(s.SekcjaIni(), "Glowna");

    // Turning the options off does not bring back an earlier assigned name; the names must be set
    // again.
    s.SetAutoNazwaPlikuIni(false);
    s.SetAutoSekcjaIni(false);
    EXPECT_EQ(s.NazwaPlikuIni(), derived);  // the name last stored stays
    s.SetNazwaPlikuIni("rel/Polski.lng");
    s.SetSekcjaIni("Inna");
    EXPECT_EQ(s.NazwaPlikuIni(), "rel/Polski.lng");
    EXPECT_EQ(s.SekcjaIni(), "Inna");

    // Turning the options back on derives the names again and replaces the assigned ones.
    s.SetAutoSekcjaIni(true);
    EXPECT_EQ(s.SekcjaIni(), "Glowna");
    s.SetAutoNazwaPlikuIni(true);
    EXPECT_EQ(s.NazwaPlikuIni(), derived);
}

TEST_F(DataSaveTest, LanguageModeTurnsAutoNameAndPositionOffOnly) {
    TWxDataSave s(&owner_);
    const std::string derived = s.NazwaPlikuIni();
    // tLanguage switches off the automatic file name and the form position but leaves the
    // automatic section on and keeps the derived name; going back to tData does not switch them on
    // again.
    s.SetTypDzialania(TTypDzialania::tLanguage);
    EXPECT_FALSE(s.AutoNazwaPlikuIni());
    EXPECT_FALSE(s.ZachowajPozFormy());
    EXPECT_TRUE(s.AutoSekcjaIni());
    EXPECT_EQ(s.NazwaPlikuIni(), derived);
    s.SetTypDzialania(TTypDzialania::tData);
    EXPECT_FALSE(s.AutoNazwaPlikuIni());
    EXPECT_FALSE(s.ZachowajPozFormy());
}

TEST_F(DataSaveTest, SectionFollowsOwnerRenamedBeforeRead) {
    std::string p = make("[Okno]\nStart.Caption=Go\n");
    auto s = store(p);
    s->Wlasciwosci() = {"Start.Caption"};
    // Renamed after the store was made but before the read; the read uses the new name, so the
    // [Okno] entry is found.
    owner_.ownerName = "Okno";
    s->CzytajWszystko();
    EXPECT_EQ(s->SekcjaIni(), "Okno");
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Caption")), "Go");
}

// ---- Properties ----

struct KindCase {
    const char* name;
    // The Component.Property key, both written to the file and listed in Wlasciwosci.
    const char* entry;
    std::string value;      // as written in the file
    // Compared with the variant's ==, so the alternative type must match as well as the value, for
    // example int32_t for Integer against uint32_t for Char.
    PropertyValue expected;
    // Makes gtest print the case by its name instead of dumping its fields.
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class PropertyKindTest : public DataSaveTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PropertyKindTest, ConvertsByKind) {
    const KindCase& c = GetParam();
    // A single entry in section Glowna, so each case exercises one conversion.
    auto s = store(make(std::string("[Glowna]\n") + c.entry + "=" + c.value + "\n"));
    s->Wlasciwosci() = {c.entry};
    s->CzytajWszystko();
    // Counting first makes a missing assignment fail with a message instead of at() throwing.
    ASSERT_EQ(owner_.assigned.count(c.entry), 1u) << "nothing assigned";
    EXPECT_EQ(owner_.assigned.at(c.entry), c.expected);
}

// Worked cases: Integer reads 0x10 as 16 and Int64 reads the $ prefix as hex. Char takes only the
// first character, and WideChar takes the code point 0x105 from its two UTF-8 bytes. A set value
// may have brackets, commas or blanks, ignores case and skips unknown names, so akLeft (0) and
// AKBOTTOM (3) give 0b1001. String and Variant values are trimmed and unquoted.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyKindTest,
    ::testing::Values(
        KindCase{"String", "Start.Caption", "  Szukaj  ", PropertyValue(std::string("Szukaj"))},
        KindCase{"StringQuotedKeepsNoOuterBlanks", "Start.Caption", "\" Eksport \"", PropertyValue(std::string("Eksport"))},
        KindCase{"Integer", "Start.Tag", "42", PropertyValue(int32_t{42})},
        KindCase{"IntegerHex", "Start.Tag", "0x10", PropertyValue(int32_t{16})},
        KindCase{"IntegerNotConvertingGivesZero", "Start.Tag", "abc", PropertyValue(int32_t{0})},
        KindCase{"Char", "Start.Znak", "xyz", PropertyValue(uint32_t{'x'})},
        KindCase{"WideChar", "Start.WZnak", "\xC4\x85z", PropertyValue(uint32_t{0x105})},
        KindCase{"EnumerationIgnoresCase", "Start.Align", "ALCLIENT", PropertyValue(int32_t{5})},
        KindCase{"EnumerationLowestOrdinalFirst", "Start.Align", "altop", PropertyValue(int32_t{1})},
        KindCase{"Float", "Start.Ratio", "1.25", PropertyValue(1.25)},
        KindCase{"FloatExponent", "Start.Ratio", "-2.5e2", PropertyValue(-250.0)},
        KindCase{"Set", "Start.Anchors", "[akLeft, AKBOTTOM,akNone]", PropertyValue(uint32_t{0b1001})},
        KindCase{"SetOrdinalAbove31Dropped", "Start.Anchors", "akFar akTop", PropertyValue(uint32_t{0b10})},
        KindCase{"SetEmpty", "Start.Anchors", "", PropertyValue(uint32_t{0})},
        KindCase{"Variant", "Start.Value", "tekst", PropertyValue(std::string("tekst"))},
        KindCase{"Int64", "Start.Big", "-9000000000", PropertyValue(int64_t{-9000000000})},
        KindCase{"Int64Hex", "Start.Big", "$7FFFFFFFFFFFFFFF", PropertyValue(int64_t{INT64_MAX})}),
    [](const auto& info) { return std::string(info.param.name); });

// An Other property, an enumeration name not in the list, and an empty Char value all assign
// nothing, without an error.
TEST_F(DataSaveTest, KindsThatTakeNothing) {
    auto s = store(make("[Glowna]\nStart.Font=Arial\nStart.Align=alBottom\nStart.Znak=\n"));
    s->Wlasciwosci() = {"Start.Font", "Start.Align", "Start.Znak"};
    s->CzytajWszystko();
    EXPECT_TRUE(owner_.assigned.empty());
}

// Values for which Float or Int64 conversion throws ConversionError with message; Integer instead
// gives 0 for text it cannot convert.
struct ErrorCase {
    const char* entry;
    const char* value;
    const char* message;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.entry << "=" << kwerda::test::Shown(c.value); }
};

class ConversionErrorTest : public DataSaveTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConversionErrorTest, EndsReadBeforeAfterCzytajWsz) {
    const ErrorCase& c = GetParam();
    // The bad entry sits between two good ones, with a registered variable key after them, so the
    // test can see which steps ran before the error.
    auto s = store(make(std::string("[Glowna]\nStart.Caption=A\n") + c.entry + "=" + c.value +
                        "\nZatrzymaj.Caption=B\nJX=var\n"));
    s->Wlasciwosci() = {"Start.Caption", c.entry, "Zatrzymaj.Caption"};
    std::string var = "built-in";
    s->DodajZmienna("JX", &var, 0, 0);
    std::vector<std::string> events;
    s->BeforeCzytajWsz = [&](TWxDataSave*) { events.push_back("before"); };
    s->AfterCzytajWsz = [&](TWxDataSave*) { events.push_back("after"); };
    s->OnCzytajZmienne = [&](TWxDataSave*, const IniFile&) { events.push_back("variables"); };
    try {
        s->CzytajWszystko();
        FAIL() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    // Only BeforeCzytajWsz fires: the error leaves CzytajWszystko before OnCzytajZmienne and
    // AfterCzytajWsz.
    EXPECT_EQ(events, std::vector<std::string>{"before"});
    EXPECT_EQ(owner_.assigned.count("Start.Caption"), 1u);     // before the error
    EXPECT_EQ(owner_.assigned.count("Zatrzymaj.Caption"), 0u); // after it
    // The variable is untouched, so variables are not read once a property conversion has failed.
    EXPECT_EQ(var, "built-in");
}

// inf, an empty value and a 20-digit number beyond the int64 range are refused, as well as plain
// bad text.
INSTANTIATE_TEST_SUITE_P(Errors, ConversionErrorTest,
                         ::testing::Values(ErrorCase{"Start.Ratio", "1,5x", "'1,5x' is not a valid floating point value"},
                                           ErrorCase{"Start.Ratio", "", "'' is not a valid floating point value"},
                                           ErrorCase{"Start.Ratio", "inf", "'inf' is not a valid floating point value"},
                                           ErrorCase{"Start.Big", "12abc", "'12abc' is not a valid integer value"},
                                           ErrorCase{"Start.Big", "99999999999999999999",
                                                     "'99999999999999999999' is not a valid integer value"}), kwerda::test::ReadableName{});

TEST_F(DataSaveTest, NamesMatchRegardlessOfCase) {
    // Section, key and listed entry each differ in case from the real names, and the value still
    // reaches Start.Caption.
    auto s = store(make("[glowna]\nSTART.caption=Szukaj\n"));
    s->Wlasciwosci() = {"start.CAPTION"};
    s->CzytajWszystko();
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Caption")), "Szukaj");
}

TEST_F(DataSaveTest, EntriesThatNameNothingLoadNothing) {
    // Entries naming the owner itself, a nested property, an unknown component or property, or
    // missing a part on either side of the dot are all skipped without an error.
    auto s = store(make("[Glowna]\nGlowna.Caption=form\nStart.Caption.Text=deep\nBrak.Caption=x\n"
                        "Start.Brak=x\nStart=x\n.Caption=x\nStart.=x\nStart.Hint=kept\n"));
    s->Wlasciwosci() = {"Glowna.Caption", "Start.Caption.Text", "Brak.Caption", "Start.Brak",
                        "Start", ".Caption", "Start.", "Start.Caption", "Start.Hint"};
    s->CzytajWszystko();
    // Start.Caption is listed but the section lacks its key.
    ASSERT_EQ(owner_.assigned.size(), 1u);
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Hint")), "kept");
}

TEST_F(DataSaveTest, ControlCharactersAroundValueRemoved) {
    // The quotes go first, then the control characters and blanks inside them, leaving Go.
    auto s = store(make("[Glowna]\nStart.Caption=\"\x01\x1F Go \x02\"\n"));
    s->Wlasciwosci() = {"Start.Caption"};
    s->CzytajWszystko();
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Caption")), "Go");
}

// Without an owner the listed properties are skipped but registered variables are still filled;
// the names are set by hand because nothing derives them here.
TEST_F(DataSaveTest, NoOwnerLoadsNoProperties) {
    TWxDataSave s;
    s.SetAutoNazwaPlikuIni(false);
    s.SetAutoSekcjaIni(false);
    s.SetSekcjaIni("Glowna");
    s.SetNazwaPlikuIni(make("[Glowna]\nStart.Caption=x\nJX=y\n"));
    s.Wlasciwosci() = {"Start.Caption"};
    std::string var;
    s.DodajZmienna("JX", &var, 0, 0);
    s.CzytajWszystko();
    EXPECT_TRUE(owner_.assigned.empty());
    EXPECT_EQ(var, "y");
}

// ---- Whole reads and missing files ----

TEST_F(DataSaveTest, MissingFileRaisesOnlyBeforeAndAfter) {
    for (std::string p : {(dir_ / "absent.lng").string(), dir_.string()}) {  // a folder does not count
        auto s = store(p);
        s->Wlasciwosci() = {"Start.Caption"};
        std::string var = "keep";
        s->DodajZmienna("JX", &var, 0, 0);
        std::vector<std::string> events;
        // Each handler records "?" unless the sender is this store.
        s->BeforeCzytajWsz = [&](TWxDataSave* sender) { events.push_back(sender == s.get() ? "before" : "?"); };
        s->AfterCzytajWsz = [&](TWxDataSave* sender) { events.push_back(sender == s.get() ? "after" : "?"); };
        s->OnCzytajZmienne = [&](TWxDataSave*, const IniFile&) { events.push_back("variables"); };
        s->CzytajWszystko();
        // With no readable file only the two outer events fire, and variables and properties are
        // left alone.
        EXPECT_EQ(events, (std::vector<std::string>{"before", "after"})) << p;
        EXPECT_EQ(var, "keep");
        EXPECT_TRUE(owner_.assigned.empty());
    }
}

// The handler fires only when the store's section exists and holds at least one key; another
// section or an empty [Glowna] does not raise it.
TEST_F(DataSaveTest, OnCzytajZmienneOnlyWhenSectionHasKeys) {
    struct Case {
        std::string file;
        bool raised;
    };
    for (const Case& c : {Case{"[Inna]\nJX=1\n", false}, Case{"[Glowna]\n", false}, Case{"[Glowna]\nQ=1\n", true}}) {
        auto s = store(make(c.file));
        bool raised = false;
        s->OnCzytajZmienne = [&](TWxDataSave* sender, const IniFile& ini) {
            raised = true;
            EXPECT_EQ(sender, s.get());
            EXPECT_EQ(ini.readString("Glowna", "Q", ""), "1");  // the handler may read further keys
        };
        s->CzytajWszystko();
        EXPECT_EQ(raised, c.raised) << c.file;
    }
}

// The second read finds no Start.Caption and sets nothing for it, so only Start.Hint is assigned.
TEST_F(DataSaveTest, EachReadOverwritesOnlyWhatFileNames) {
    auto s = store(make("[Glowna]\nStart.Caption=one\n"));
    s->Wlasciwosci() = {"Start.Caption", "Start.Hint"};
    s->CzytajWszystko();
    owner_.assigned.clear();
    // Overwrites the same file the store points at; the next call reads the new contents.
    make("[Glowna]\nStart.Hint=two\n");
    s->CzytajWszystko();
    EXPECT_EQ(owner_.assigned.count("Start.Caption"), 0u);
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Hint")), "two");
}

TEST_F(DataSaveTest, TextDecoderSeesFileBytes) {
    auto s = store(make("[Glowna]\nStart.Caption=abc\n"));
    s->Wlasciwosci() = {"Start.Caption"};
    // The decoder gets the file's bytes and its result is what is read, so the change from b to B
    // shows up in the value.
    s->TextDecoder = [](std::string bytes) {
        for (char& c : bytes)
            if (c == 'b') c = 'B';
        return bytes;
    };
    s->CzytajWszystko();
    EXPECT_EQ(std::get<std::string>(owner_.assigned.at("Start.Caption")), "aBc");
}

// ---- Form position ----

TEST_F(DataSaveTest, FormPositionRestored) {
    // Position keys are the owner's name followed by Width, Height, Top, Left and State, matched
    // ignoring case (glowna.top); Left holds text that is not an integer.
    auto s = store(make("[Glowna]\nGlowna.Width=800\nGlowna.Height=500\nglowna.top=5\nGlowna.Left=x\nGlowna.State=2\n"));
    s->SetZachowajPozFormy(true);
    s->CzytajWszystko();
    EXPECT_EQ(owner_.w, 800);
    EXPECT_EQ(owner_.h, 500);
    EXPECT_EQ(owner_.t, 5);
    EXPECT_EQ(owner_.l, 20);  // no integer: the current value stays
    EXPECT_EQ(owner_.state, 2);
}

TEST_F(DataSaveTest, FixedSizeFormKeepsSizeAndStateErrorIgnored) {
    // For a form that is not resizable, width and height are skipped but Top is still set. The
    // throwing setWindowState is caught, and the read goes on to the properties.
    auto s = store(make("[Glowna]\nGlowna.Width=800\nGlowna.Height=500\nGlowna.Top=5\nGlowna.State=7\nStart.Caption=x\n"));
    s->SetZachowajPozFormy(true);
    s->Wlasciwosci() = {"Start.Caption"};
    owner_.sizeable = false;
    owner_.stateThrows = true;
    s->CzytajWszystko();
    EXPECT_EQ(owner_.w, 600);
    EXPECT_EQ(owner_.h, 420);
    EXPECT_EQ(owner_.t, 5);
    EXPECT_EQ(owner_.state, 0);
    EXPECT_EQ(owner_.assigned.count("Start.Caption"), 1u);  // the read went on
}

// Neither a read with ZachowajPozFormy off nor a direct CzytajPozycjeFormy on an owner without a
// form changes top.
TEST_F(DataSaveTest, PositionNotReadWhenOffOrNotAForm) {
    std::string p = make("[Glowna]\nGlowna.Top=5\n");
    auto s = store(p);
    s->CzytajWszystko();  // ZachowajPozFormy off
    EXPECT_EQ(owner_.t, 10);
    owner_.isForm = false;
    s->CzytajPozycjeFormy();
    EXPECT_EQ(owner_.t, 10);
}

// ---- Registered variables ----

TEST_F(DataSaveTest, DodajZmiennaIgnoresBadAndRepeatedRegistrations) {
    // Four of eight calls are kept, in order: JX, jx, JS and JQ. A repeated exact name, an empty
    // name, a null address, and kind 1 with a negative size are dropped.
    TWxDataSave s(&owner_);
    std::string a, b;
    unsigned char block[2] = {};
    s.DodajZmienna("JX", &a, 0, 0);
    s.DodajZmienna("JX", &b, 0, 0);   // the first wins
    s.DodajZmienna("jx", &b, 0, 0);   // a different name: exact comparison
    s.DodajZmienna("", &a, 0, 0);
    s.DodajZmienna("JN", nullptr, 0, 0);
    s.DodajZmienna("JB", block, -1, 1);
    s.DodajZmienna("JS", &a, -1, 0);  // text kind: the size does not matter
    s.DodajZmienna("JQ", &a, 4, 7);   // unknown kind: accepted
    const auto& v = s.TItemsUserStore();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].Nazwa, "JX");
    EXPECT_EQ(v[0].Adres, &a);
    EXPECT_EQ(v[1].Nazwa, "jx");
    EXPECT_EQ(v[2].Nazwa, "JS");
    EXPECT_EQ(v[3].Rodzaj, 7);
}

// Keys match ignoring case (jx for JX). A missing key leaves its variable alone, and kind 9 is not
// read even though its key is present.
TEST_F(DataSaveTest, TextVariablesReadByKeyIgnoringCase) {
    auto s = store(make("[Glowna]\njx=  value  \nJY=\"quoted \"\nJQ=unknown kind\n"));
    std::string x = "x", y = "y", z = "z", q = "q";
    s->DodajZmienna("JX", &x, 0, 0);
    s->DodajZmienna("JY", &y, 0, 0);
    s->DodajZmienna("JZ", &z, 0, 0);
    s->DodajZmienna("JQ", &q, 0, 9);
    s->CzytajWszystko();
    EXPECT_EQ(x, "value");
    // Unlike a String property, a quoted variable keeps the blank inside its quotes.
    EXPECT_EQ(y, "quoted ");
    EXPECT_EQ(z, "z");
    EXPECT_EQ(q, "q");
}

struct HexCase {
    const char* name;
    std::string value;
    // The byte count given to DodajZmienna for the block.
    int32_t size;
    std::vector<unsigned char> expected;  // the block is as long and starts as all 0xEE
    friend void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }
};

class HexVariableTest : public DataSaveTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexVariableTest, FillsBlock) {
    const HexCase& c = GetParam();
    auto s = store(make("[Glowna]\nJB=" + c.value + "\n"));
    // Where expected is longer than size, its trailing 0xEE bytes show that nothing was written
    // past size.
    std::vector<unsigned char> block(c.expected.size(), 0xEE);
    s->DodajZmienna("JB", block.data(), c.size, 1);
    s->CzytajWszystko();
    EXPECT_EQ(block, c.expected);
}

// Each pair of hex characters gives one byte. Only 0-9 and A-F count; any other character counts
// as 0, so 0b gives 0x00 and G1 gives 0x01. A value of one character, size 0, or a size above
// twice the value's length leaves the block untouched: ABAB has length 4, so size 9 leaves it
// while size 8 fills the two bytes the value holds.
INSTANTIATE_TEST_SUITE_P(
    Values, HexVariableTest,
    ::testing::Values(HexCase{"LowerCaseGivesZero", "0A0b", 2, {10, 0, 0xEE}},
                      HexCase{"OneCharacterLeavesBlock", "A", 2, {0xEE, 0xEE, 0xEE}},
                      HexCase{"SizeAboveTwiceLengthLeavesBlock", "ABAB", 9, std::vector<unsigned char>(9, 0xEE)},
                      HexCase{"SizeUpToTwiceLengthFillsWhatValueHolds", "ABAB", 8,
                              {0xAB, 0xAB, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
                      HexCase{"ShortValueFillsWhatItHolds", "FF", 2, {0xFF, 0xEE, 0xEE}},
                      HexCase{"LongerValueFillsSizeOnly", "01020304", 3, {1, 2, 3}},
                      HexCase{"OddTrailingCharacterIgnored", "ABC", 1, {0xAB, 0xEE, 0xEE}},
                      HexCase{"OtherCharactersGiveZero", "G1Z9", 2, {0x01, 0x09, 0xEE}},
                      HexCase{"SizeZeroLeavesBlock", "FF", 0, {0xEE, 0xEE, 0xEE}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kwerda
