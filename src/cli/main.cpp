// kwerda-cli: the search engine of Kwerda for scripts and terminals.
#include "cli/printers.h"
#include "cli/run_events.h"
#include "export/export.h"
#include "export/export_config.h"
#include "export/search_settings.h"
#include "platform/program_folder.h"
#include "lang/messages.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "search/folders.h"
#include "search/ignore_rules.h"
#include "search/journal.h"
#include "search/search_run.h"
#include "search/unified_diff.h"
#include "search/wynik.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <chrono>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kwerda;

namespace {

// Printed to standard output by -h, --help and help; the option names described here are the ones
// the three option tables below accept (--colour is accepted as a second spelling of --color).
const char* kUsage =
    "Kwerda 1.00: search and replace text in many files.\n"
    "\n"
    "kwerda-cli search [options]\n"
    "  -d, --dir TEXT          folder field: one or more folders separated by \";\"\n"
    "  -m, --mask TEXT         file mask (default \"*.*\": every file)\n"
    "  -e, --expr TEXT         the expression; --expr-file FILE takes it from a file, bytes as they are\n"
    "  -F, --plain             plain text instead of a regular expression\n"
    "  -i, --ignore-case       letter case does not matter\n"
    "  -s, --dotall            \".\" also matches line breaks\n"
    "  -w, --whole-words       whole words only (plain text only, as in the window)\n"
    "      --no-subdirs        do not search subfolders\n"
    "      --exclude PATTERNS  leave out folders and files matching gitignore patterns (\";\" separates\n"
    "                          them; repeatable): \"build/\" a folder at any depth, \"/doc\" only at the\n"
    "                          top, \"src/**/*.o\", \"!keep.o\" takes a name back\n"
    "      --ignore-files      honour .gitignore and .ignore files (and, in a git work tree,\n"
    "                          .git/info/exclude and core.excludesFile); .git itself is left out\n"
    "      --skip-hidden       leave out files and folders whose names begin with \".\"\n"
    "      --files             print the files the run would search, one a line, and search nothing\n"
    "      --skip-binary       skip files that fail the text test\n"
    "  -r, --replace TEXT      replacing run with this replacement text\n"
    "      --crlf              a rewritten file gets CR LF after every line, the last one too\n"
    "                          (default: it keeps its own line breaks)\n"
    "      --encoding NAME     code page: utf-8, windows-1250, any single-byte code page ICU knows\n"
    "                          (default: the locale's)\n"
    "  -o, --save-results FILE also write the result list as a results file\n"
    "  -j, --threads N         threads searching files (default: one per processor); the output,\n"
    "                          and the order in which a replacing run writes files, are the same\n"
    "                          whatever the number\n"
    "      --settings FILE.kwe start from a search-settings file; options given here override it\n"
    "      --save-settings FILE.kwe  write the settings of this run to a search-settings file\n"
    "      --config FILE       export strings, context length, HTML colours and code page from a\n"
    "                          configuration file (Cfg.ini); options given here override it\n"
    "      --language NAME     message texts from NAME.lng in the program folder, or a path to a .lng\n"
    "      --home DIR          the program folder (language files); the undo journal moves to DIR/undo\n"
    "      --dry-run           with -r: change no file; write a unified diff of every file the run\n"
    "                          would rewrite to standard output (in place of the export; --out and\n"
    "                          -o still write their files); \"patch -p1\" where the search started\n"
    "                          (\"/\" for absolute folders) makes the files the run would write\n"
    "      --no-undo           do not keep this replacing run in the undo journal\n"
    "      --undo-limit SIZE   disk the undo journal may take, oldest runs dropped first (bytes, or\n"
    "                          with K, M or G; default 1G)\n"
    "  The output is grep lines, path:line:text (each line as the file holds it, numbered from 1),\n"
    "  or as these choose:\n"
    "  -f, --format NAME       grep (the default) | csv | list | table | html-list | html-table\n"
    "                          (the window's export formats, with their context characters)\n"
    "      --column            the first match's column (bytes, from 1) after the line number\n"
    "  -A, --after-context N   N lines after each line with a match, as path-line-text\n"
    "  -B, --before-context N  N lines before it; groups that do not touch are parted by \"--\"\n"
    "  -C, --context N         N lines before and after\n"
    "      --heading, --no-heading  the path once above its lines (default: on a terminal)\n"
    "      --color WHEN        auto | always | never: colours (auto: on a terminal, NO_COLOR unset)\n"
    "      --vimgrep           every match on its own line: path:line:column:text\n"
    "  -l, --files-with-matches  the path of each file with a match\n"
    "  -c, --count             path:lines with a match, for each file with one\n"
    "      --count-matches     path:matches, for each file with one\n"
    "      --json              JSON Lines in ripgrep's form (begin, match, context, end, summary);\n"
    "                          bytes that are not UTF-8 as {\"bytes\": BASE64}\n"
    "      --context-chars N   context characters on each side of a match in the export formats\n"
    "                          and results files (default 20, or Cfg.ini's with --config; not a\n"
    "                          number: 20)\n"
    "      --out FILE          write the output there instead of standard output\n"
    "      --separator S  --open S  --close S    export strings (defaults \", \", \"[\", \"]\")\n"
    "      --stats             the summary (matches, files, time) on standard error; the export\n"
    "                          formats always print it, the grep forms only when asked\n"
    "  -q, --quiet             nothing on standard output\n"
    "kwerda-cli undo [RUN] [--home DIR]\n"
    "                          undo the last replacing run (or run RUN): every file that still holds\n"
    "                          what the run wrote gets its old bytes back; a file changed since is\n"
    "                          left as it is and named. The journal is in $XDG_DATA_HOME/kwerda/undo\n"
    "                          (default ~/.local/share/kwerda/undo)\n"
    "kwerda-cli undo --list [--home DIR]\n"
    "                          the runs kept: number, time, files, bytes kept, folders, expression\n"
    "kwerda-cli export [-f NAME] [--out FILE] [--separator S --open S --close S] [--encoding NAME]\n"
    "                  [--config FILE] [--language NAME] [--home DIR] RESULTS.kws\n"
    "\n"
    "On a terminal, standard error shows how far a run longer than half a second is, on one line\n"
    "cleared at the end.\n"
    "Large files: the grep forms search a file of any size, a large one in parts in bounded memory,\n"
    "unless the expression can match a line break or the run replaces; then, and always in the\n"
    "export formats and results files (positions there are 32-bit), a file over 2 GiB is named as\n"
    "too large and left out.\n"
    "Exit status: 0 something was found, 1 nothing was found, 2 an error (also when the run went\n"
    "on past a file or folder it could not search whole: unreadable, gone, too large, or one the\n"
    "expression gave up on; each is named on standard error).\n"
    "Undo: 0 files were restored, 1 nothing to restore, 2 an error.\n";

// Thrown for command lines that cannot be run; main prints it with a "Try: kwerda-cli --help"
// line, whereas other exceptions are printed without that line. Both end in exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Messages go to stderr in the locale's encoding.
struct Console {
    // The locale's code page is taken once, when the Console is made, and is used both for
    // messages and for text typed on the command line.
    CodePage locale = CodePage::fromLocale();
    void say(const std::string& utf8) {
        // Text is converted only when the locale is not UTF-8; a newline is added and the whole
        // line goes out in one fwrite to standard error.
        std::string bytes = locale.isUtf8() ? utf8 : locale.fromUtf8(utf8);
        bytes += '\n';
        fwrite(bytes.data(), 1, bytes.size(), stderr);
    }
    void error(const std::string& utf8) { say("kwerda-cli: " + utf8); }
};

// The result of Parse. values keeps the last value given for each long name, repeated keeps every
// value in order, and flags maps a flag to the argv index where it was last given.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // long name -> value
    // The argv index lets PickOutput tell which of --heading and --no-heading came later.
    std::map<std::string, int> flags; // long name -> where it was given last
    std::map<std::string, std::vector<std::string>> repeated; // every value, in order
};

// shortName 0 means the option has only its long name.
struct OptionSpec {
    const char* longName;
    char shortName;
    bool takesValue;
};

// Options of the search command; both "color" and "colour" are listed, and PickOutput prefers
// --color when both are given.
const OptionSpec kSearchOptions[] = {
    {"dir", 'd', true},         {"mask", 'm', true},       {"expr", 'e', true},
    {"expr-file", 0, true},     {"plain", 'F', false},     {"ignore-case", 'i', false},
    {"dotall", 's', false},     {"whole-words", 'w', false}, {"no-subdirs", 0, false},
    {"skip-binary", 0, false},  {"replace", 'r', true},    {"context-chars", 0, true},
    {"crlf", 0, false},
    {"encoding", 0, true},      {"save-results", 'o', true}, {"format", 'f', true},
    {"out", 0, true},           {"separator", 0, true},    {"open", 0, true},
    {"close", 0, true},         {"quiet", 'q', false},     {"threads", 'j', true},
    {"settings", 0, true},      {"save-settings", 0, true}, {"config", 0, true},
    {"language", 0, true},      {"home", 0, true},         {"dry-run", 0, false},
    {"no-undo", 0, false},      {"undo-limit", 0, true},
    {"exclude", 0, true},       {"ignore-files", 0, false}, {"skip-hidden", 0, false},
    {"files", 0, false},
    // The printers' options, named as grep and ripgrep name them.
    {"column", 0, false},       {"after-context", 'A', true}, {"before-context", 'B', true},
    {"context", 'C', true},     {"heading", 0, false},     {"no-heading", 0, false},
    {"color", 0, true},         {"colour", 0, true},       {"vimgrep", 0, false},
    {"files-with-matches", 'l', false}, {"count", 'c', false}, {"count-matches", 0, false},
    {"json", 0, false},         {"stats", 0, false},
};

// Options of the undo command; -l here means --list, not --files-with-matches.
const OptionSpec kUndoOptions[] = {
    {"list", 'l', false}, {"home", 0, true},
};

const OptionSpec kExportOptions[] = {
    {"format", 'f', true}, {"out", 0, true},   {"separator", 0, true},
    {"open", 0, true},     {"close", 0, true}, {"encoding", 0, true},
    {"config", 0, true},   {"language", 0, true}, {"home", 0, true},
};

// Reads argv from index first against specs and throws UsageError for an unknown option, a missing
// value or a value given to a flag. An argument that does not start with "-", a lone "-" and
// everything after "--" become positional. "--name=value" and "--name value" both set a value; a
// long name must match exactly, with no abbreviation.
template <size_t N>
Args Parse(int argc, char** argv, int first, const OptionSpec (&specs)[N]) {
    Args a;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        const OptionSpec* option = nullptr;
        std::string value;
        bool inlineValue = false;
        if (arg == "--") {
            for (++i; i < argc; ++i) a.positional.push_back(argv[i]);
            break;
        }
        // rfind with position 0 is a starts-with test.
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                inlineValue = true;
            }
            for (const OptionSpec& s : specs)
                if (name == s.longName) option = &s;
        } else if (arg.size() >= 2 && arg[0] == '-') {
            // Short options may come together ("-Fiw", "-iC3"): flags, then at most one
            // that takes the rest, or the next argument, as its value.
            for (size_t j = 1; j < arg.size(); ++j) {
                // Example "-iC3": 'i' is a flag that is not the last letter, so it is recorded at
                // line index i; 'C' takes a value and the rest "3" becomes its value. For "-iC"
                // the value comes from the next argument. An unknown letter in "-ix" throws with
                // the whole cluster in the message.
                option = nullptr;
                for (const OptionSpec& s : specs)
                    if (s.shortName && arg[j] == s.shortName) option = &s;
                if (!option) throw UsageError("unknown option: " + arg);
                if (option->takesValue) {
                    if (j + 1 < arg.size()) {
                        value = arg.substr(j + 1);
                        inlineValue = true;
                    }
                    break;
                }
                // Only flags that are not the last letter are recorded here. The last letter, or a
                // letter that takes a value, leaves option pointing at it, and it is handled after
                // the loop like a long option.
                if (j + 1 < arg.size()) a.flags[option->longName] = i;
            }
        } else {
            a.positional.push_back(arg);
            continue;
        }
        if (!option) throw UsageError("unknown option: " + arg);
        if (option->takesValue) {
            if (!inlineValue) {
                // Value-taking options at the end of argv, such as "-e" as the last argument, have
                // nothing to take.
                if (i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
                value = argv[++i];
            }
            a.values[option->longName] = value;
            a.repeated[option->longName].push_back(value);
        } else {
            // A flag cannot carry "=value": "--plain=1" is refused. A short flag never sets
            // inlineValue.
            if (inlineValue) throw UsageError("option --" + std::string(option->longName) + " takes no value");
            a.flags[option->longName] = i;
        }
    }
    return a;
}

// The last value given for name, or nothing when the option was not given.
std::optional<std::string> Value(const Args& a, const char* name) {
    auto it = a.values.find(name);
    if (it == a.values.end()) return std::nullopt;
    return it->second;
}

// True when the flag was given at least once, whether alone or in a short cluster.
bool Flag(const Args& a, const char* name) { return a.flags.count(name) != 0; }

// The code page comes from --encoding first, then from the configuration file's code page when
// that is not empty, and otherwise from the locale. An unknown name is a usage error that carries
// the reason byCodePage gave, if any.
CodePage PickCodePage(const Args& a, const Console& console, const ExportConfig& config) {
    auto name = Value(a, "encoding");
    if (!name && !config.codePage.empty()) name = config.codePage;
    if (!name) return console.locale;
    std::string why;
    auto cp = CodePage::byName(*name, &why);
    if (!cp) throw UsageError("unknown code page \"" + *name + "\"" + (why.empty() ? "" : ": " + why));
    return *cp;
}

// Text typed on the command line, in the locale's encoding, as bytes of the code page.
std::string Typed(const std::string& text, const Console& console, const CodePage& cp) {
    // When the names are equal the bytes are passed as they are; otherwise they go from the locale
    // to UTF-8 and then into the run's code page. Characters the code page lacks are handled as
    // fromUtf8 handles them, and no error is raised.
    if (console.locale.name() == cp.name()) return text;
    return cp.fromUtf8(console.locale.toUtf8(text));
}

// The expression or the replacement typed on the command line, as bytes of the code page.
// A text the code page cannot hold is refused, as the window refuses it: searched for
// with "?" in place of a character it would find other text, and written it would put
// "?" into the files.
std::string TypedExactly(const std::string& text, const Console& console, const CodePage& cp,
                         const Messages& messages) {
    // Same path as Typed, but fromUtf8Exact reports the characters the code page cannot hold, and
    // these go into the message JStronaKodowaNieMiesci together with the code page's name.
    if (console.locale.name() == cp.name()) return text;
    std::string bytes, missing;
    if (!cp.fromUtf8Exact(console.locale.toUtf8(text), bytes, &missing))
        throw std::runtime_error(FormatMessage(messages.JStronaKodowaNieMiesci, {cp.name(), missing}));
    return bytes;
}

// Where the export goes: standard output, or a file that replaces the old one only when
// complete.
class Output {
public:
    // With a path, everything written is kept in memory and reaches the file only in finish,
    // through WriteFileAtomically. Without one, each write goes straight to standard output and a
    // short write throws.
    explicit Output(std::optional<std::string> path) : path_(std::move(path)) {}
    void write(std::string_view bytes) {
        if (path_) {
            buffer_.append(bytes);
        } else if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        }
    }
    // Must be called once, after the last write. For a file it writes the buffer; for standard
    // output it flushes, because errors of buffered writes can show up only then.
    void finish() {
        if (path_)
            WriteFileAtomically(*path_, buffer_);
        else if (fflush(stdout) != 0)
            throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    }

private:
    std::optional<std::string> path_;
    std::string buffer_;
};

// The configuration file (--config), the program folder (--home) and the language
// (--language): everything the options given on the command line start from.
struct Setup {
    ExportConfig config;
    Messages messages;
};

// --home is applied before the language is read, because a language name is looked up in the
// program folder. A configuration or language file that cannot be read throws instead of falling
// back to defaults.
Setup ReadSetup(const Args& a) {
    Setup s;
    if (auto home = Value(a, "home")) SetProgramFolder(*home);
    if (auto cfg = Value(a, "config")) {
        std::string bytes;
        if (int err = ReadWholeFile(*cfg, bytes))
            throw std::runtime_error("cannot read configuration file " + *cfg + ": " + std::strerror(err));
        // Only the export settings are taken from the configuration file: strings, context length,
        // colours and code page.
        s.config = ReadExportConfig(IniFile::fromText(*cfg, std::move(bytes)));
    }
    if (auto lang = Value(a, "language")) {
        std::string error;
        if (!LoadLanguageMessages(LanguageFilePath(*lang), s.messages, &error))
            throw std::runtime_error("cannot load language " + *lang + ": " + error);
    }
    return s;
}

// The configuration's strings come first, and --separator, --open and --close replace them after
// conversion into the run's code page with Typed.
ExportOptions MakeExportOptions(const Args& a, const Console& console, const CodePage& cp, const Setup& setup) {
    ExportOptions o;
    o.codePage = cp;
    o.separator = setup.config.separator;
    o.opening = setup.config.opening;
    o.closing = setup.config.closing;
    o.colours = setup.config.colours;
    o.messages = setup.messages;
    if (auto v = Value(a, "separator")) o.separator = Typed(*v, console, cp);
    if (auto v = Value(a, "open")) o.opening = Typed(*v, console, cp);
    if (auto v = Value(a, "close")) o.closing = Typed(*v, console, cp);
    return o;
}

// Used by the export command, which defaults to the list format; "grep" is not a format here and
// gives a usage error.
ExportFormat PickFormat(const Args& a) {
    ExportFormat f = ExportFormat::List;
    if (auto v = Value(a, "format"); v && !ParseExportFormat(*v, f))
        throw UsageError("unknown export format \"" + *v + "\" (csv, list, table, html-list, html-table)");
    return f;
}

// What standard output gets: lines of a printer, or one of the window's export formats.
struct OutputChoice {
    bool exported = false;
    ExportFormat format = ExportFormat::List;
    PrintOptions print;
};

// A number of lines: a whole number from 0 up.
uint64_t LineCount(const Args& a, const char* name) {
    const std::string text = *Value(a, name);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw UsageError("--" + std::string(name) + " takes a number of lines (0 or more)");
    return n;
}

// terminal: standard output is a terminal (and not replaced by --out).
OutputChoice PickOutput(const Args& a, bool terminal) {
    OutputChoice c;
    std::string chosen;
    auto pick = [&](const char* flag, PrintMode mode) {
        if (!Flag(a, flag)) return;
        if (!chosen.empty()) throw UsageError(chosen + " and --" + flag + " are two outputs: give one");
        chosen = std::string("--") + flag;
        c.print.mode = mode;
    };
    pick("vimgrep", PrintMode::Vimgrep);
    pick("files-with-matches", PrintMode::FilesWithMatches);
    pick("count", PrintMode::Count);
    pick("count-matches", PrintMode::CountMatches);
    pick("json", PrintMode::Json);
    if (auto f = Value(a, "format"); f && *f != "grep") {
        if (!ParseExportFormat(*f, c.format))
            throw UsageError("unknown format \"" + *f + "\" (grep, csv, list, table, html-list, html-table)");
        if (!chosen.empty()) throw UsageError(chosen + " and -f " + *f + " are two outputs: give one");
        c.exported = true;
    }
    const bool lines = Value(a, "context") || Value(a, "after-context") || Value(a, "before-context");
    if (c.exported && lines)
        throw UsageError("-A, -B and -C are lines of context for grep lines and JSON; the export formats "
                         "take --context-chars N");
    // -C sets both sides first and then -A and -B replace their side, whatever their order: "-A 1
    // -C 3" gives 3 lines before and 1 after.
    if (Value(a, "context")) c.print.before = c.print.after = LineCount(a, "context");
    if (Value(a, "after-context")) c.print.after = LineCount(a, "after-context");
    if (Value(a, "before-context")) c.print.before = LineCount(a, "before-context");
    c.print.column = Flag(a, "column");
    // --color wins over --colour, and when neither is given the value is "auto"; ColorWanted also
    // sees whether output is a terminal and whether NO_COLOR is set.
    std::string when = Value(a, "color").value_or(Value(a, "colour").value_or("auto"));
    bool known = false;
    c.print.color = ColorWanted(when, terminal, getenv("NO_COLOR"), &known);
    if (!known) throw UsageError("--color takes auto, always or never");
    // On a terminal a file's lines come under its path; the later of --heading and
    // --no-heading holds.
    c.print.heading = terminal;
    // given returns the argv index of the flag's last use, or -1. For "--heading --no-heading" the
    // later index belongs to --no-heading, so headings are off.
    auto given = [&](const char* flag) { auto it = a.flags.find(flag); return it == a.flags.end() ? -1 : it->second; };
    if (given("heading") >= 0 || given("no-heading") >= 0) c.print.heading = given("heading") > given("no-heading");
    return c;
}

// The records of the result list, for the export formats and the results file.
class CliSink : public SearchSink {
public:
    CliSink(ExportWriter* writer, Wyniki* list) : writer_(writer), list_(list) {}
    void onRecord(const TWynik& w) override {
        if (writer_) writer_->record(w);
        if (list_) list_->append(w);
    }

private:
    ExportWriter* writer_;
    Wyniki* list_;
};

// Files and folders the run could not search whole, and files it left unwritten, named
// on standard error (the progress line cleared first).
class CliMessages : public SearchEvents {
public:
    // leftOut counts only files and folders that failed; files left unwritten are reported but not
    // counted.
    CliMessages(Console& console, ProgressLine& progress) : console_(console), progress_(progress) {}
    size_t leftOut = 0; // files and folders named as not searched whole
    void onFileFails(const SearchFailure& f) override { failed(f); }
    void onFolderFails(const SearchFailure& f) override { failed(f); }
    void onNotWritten(std::string_view path, std::string_view message) override {
        progress_.clear();
        console_.error(std::string(message));
    }

private:
    // error 0 means the expression gave up on the file, and its reason is shown. ENOENT with a
    // path ending in '/' is a missing folder. EFBIG and EOVERFLOW mean the file is too large. Any
    // other error is shown as a read failure with the reason given.
    void failed(const SearchFailure& f) {
        progress_.clear();
        ++leftOut;
        const std::string path(f.path);
        if (f.error == 0)
            console_.error("gave up on " + path + ": " + std::string(f.reason));
        else if (f.error == ENOENT && !path.empty() && path.back() == '/')
            console_.error("no such folder: " + path);
        else if (f.error == EFBIG || f.error == EOVERFLOW)
            console_.error("not searched, too large: " + path + " (positions beyond 2 GiB do not fit a result record)");
        else
            console_.error("cannot read " + path + ": " + std::string(f.reason));
    }
    Console& console_;
    ProgressLine& progress_;
};

// How long a run lasts before its progress line shows: KWERDA_PROGRESS_DELAY_MS, or half
// a second.
std::chrono::milliseconds ProgressDelay() {
    // The whole value must be digits of a number from 0 up; "", "abc", "5x" and "-1" all keep 500
    // ms. "0" shows the line at once.
    const char* v = getenv("KWERDA_PROGRESS_DELAY_MS");
    long ms = 500;
    if (v && *v) {
        char* end = nullptr;
        const long n = strtol(v, &end, 10);
        if (*end == 0 && n >= 0) ms = n;
    }
    return std::chrono::milliseconds(ms);
}

// The size from which a file is searched in parts, where the run allows it:
// KWERDA_LARGE_FILE_PART bytes (for tests, which show the parts' borders on small files),
// or the engine's own.
void TakeLargeFilePart(RunOptions& o) {
    // Unset, empty, zero or non-numeric values leave largeFilePart at what RunOptions already
    // holds.
    const char* v = getenv("KWERDA_LARGE_FILE_PART");
    if (!v || !*v) return;
    char* end = nullptr;
    const unsigned long long n = strtoull(v, &end, 10);
    if (*end == 0 && n > 0) o.largeFilePart = static_cast<size_t>(n);
}

// A size in bytes: digits, optionally followed by K, M, G or T (powers of 1024).
uint64_t ParseSize(const std::string& text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
    int shift = -1;
    if (unit.empty() || unit == "B") shift = 0;
    else if (unit == "K" || unit == "k" || unit == "KiB") shift = 10;
    else if (unit == "M" || unit == "m" || unit == "MiB") shift = 20;
    else if (unit == "G" || unit == "g" || unit == "GiB") shift = 30;
    else if (unit == "T" || unit == "t" || unit == "TiB") shift = 40;
    // end == text.data() catches text with no leading digits, such as "" or "K", in case
    // from_chars leaves ec set for them.
    if (ec != std::errc() || end == text.data() || shift < 0 || (shift && value > (UINT64_MAX >> shift)))
        throw UsageError("--undo-limit takes a size: a number of bytes, or with K, M, G or T");
    return value << shift;
}

// The file's bytes are used as the expression with no code-page conversion, unlike -e, which goes
// through TypedExactly.
std::string ReadExpressionFile(const std::string& path) {
    std::string bytes;
    if (int err = ReadWholeFile(path, bytes))
        throw std::runtime_error("cannot read expression file " + path + ": " + std::strerror(err));
    return bytes;
}

// The exclude field of a run, or a usage error naming what is wrong with it.
void CheckExcluded(const std::string& field) {
    std::vector<IgnorePattern> patterns;
    const ExcludeFieldError e = ReadExcludeField(field, patterns);
    if (e.kind == ExcludeFieldError::EmptyPattern)
        throw UsageError("--exclude: an empty pattern (two \";\" in a row, or one at either end)");
    if (e.kind == ExcludeFieldError::UnterminatedClass)
        throw UsageError("--exclude: \"[\" never closed in pattern \"" + e.pattern + "\"");
}

// --files: the files the run would search, one a line, nothing searched. Exit status 0
// when there is one, 1 when there is none.
int ListRunFiles(const RunOptions& o, CliMessages& messages) {
    std::vector<UnreadIgnoreFile> unread;
    const unsigned threads =
        o.threads > 0 ? static_cast<unsigned>(o.threads) : std::max(std::thread::hardware_concurrency(), 1u);
    const std::vector<FolderFiles> folders =
        WalkFolders(o.folders, o.subfolders, o.mask, o.codePage, threads, o.exclusions, &unread);
    // An ignore file that could not be read is reported like a file that failed, with its errno
    // text.
    for (const UnreadIgnoreFile& u : unread) messages.onFileFails({u.path, u.error, std::strerror(u.error)});
    Output out(std::nullopt);
    std::string buffer;
    bool any = false;
    for (const FolderFiles& f : folders) {
        // A folder that failed is named, but any names it did list are still printed.
        if (f.error) messages.onFolderFails({f.path, f.error, std::strerror(f.error)});
        ForEachFileName(f.names, [&](std::string_view name) {
            buffer.append(f.path).append(name).push_back('\n');
            any = true;
        });
        // The names are gathered and written once 64 KiB (65536 bytes) have built up, and the rest
        // after the loop.
        if (buffer.size() >= 1 << 16) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
    out.finish();
    // The status depends only on whether any name was listed; failures named on standard error do
    // not change it.
    return any ? 0 : 1;
}

// Builds the run's settings in layers: the defaults, then the --settings file, then the
// command-line options. It copies them into RunOptions and then either lists files or runs the
// search with the printer or export, the progress line, the messages and the undo journal or diff
// preview wired together. Returns 0 when something was found, 1 when nothing was, 2 on errors.
int Search(int argc, char** argv, Console& console) {
    Args a = Parse(argc, argv, 2, kSearchOptions);
    if (!a.positional.empty()) throw UsageError("unexpected argument: " + a.positional.front());
    Setup setup = ReadSetup(a);
    CodePage cp = PickCodePage(a, console, setup.config);

    // The settings file first, then what the command line says.
    SearchSettings st;
    // The default mask is set before the settings file is read, so a file's mask replaces it and
    // -m replaces both.
    st.mask = "*.*";
    if (auto file = Value(a, "settings")) {
        std::string error;
        if (!LoadSearchSettingsFile(*file, st, &error)) throw std::runtime_error(error);
    }
    if (auto d = Value(a, "dir")) st.folder = *d;
    if (auto m = Value(a, "mask")) st.mask = *m;
    // --exclude replaces the settings file's exclude field rather than adding to it. The values
    // are joined in order: "--exclude a --exclude 'b;c'" gives "a;b;c".
    if (auto it = a.repeated.find("exclude"); it != a.repeated.end()) {
        st.excluded.clear();
        for (const std::string& v : it->second) st.excluded += (st.excluded.empty() ? "" : ";") + v;
    }
    // These flags can only turn an option on; an option a settings file turned on cannot be turned
    // off from the command line.
    if (Flag(a, "ignore-files")) st.ignoreFiles = true;
    if (Flag(a, "skip-hidden")) st.skipHidden = true;
    CheckExcluded(st.excluded);
    const bool listFiles = Flag(a, "files"); // needs no expression
    // --expr-file wins over -e; with neither, the settings file's expression stays. Only when
    // there is no settings file and no --files is the missing expression an error.
    if (auto file = Value(a, "expr-file"))
        st.expression = ReadExpressionFile(*file);
    else if (auto e = Value(a, "expr"))
        st.expression = TypedExactly(*e, console, cp, setup.messages);
    else if (!Value(a, "settings") && !listFiles)
        throw UsageError("no expression: give -e TEXT or --expr-file FILE");
    if (Flag(a, "plain")) st.regular = false;
    if (Flag(a, "ignore-case")) st.caseSensitive = false;
    if (Flag(a, "dotall")) st.dotAll = true;
    if (Flag(a, "whole-words")) st.wholeWords = true;
    if (Flag(a, "no-subdirs")) st.subfolders = false;
    if (Flag(a, "skip-binary")) st.skipBinary = true;
    if (auto r = Value(a, "replace")) {
        st.replace = true;
        st.replacement = TypedExactly(*r, console, cp, setup.messages);
    }

    RunOptions o;
    o.codePage = cp;
    o.folders = st.folder;
    o.mask = st.mask;
    o.exclusions = WalkExclusions{st.excluded, st.ignoreFiles, st.skipHidden};
    o.expression = st.expression;
    o.expr.regular = st.regular;
    o.expr.caseSensitive = st.caseSensitive;
    o.expr.dotAll = st.dotAll;
    o.expr.wholeWords = st.wholeWords;
    o.subfolders = st.subfolders;
    o.skipBinary = st.skipBinary;
    o.replace = st.replace;
    o.replacement = st.replacement;
    o.crlfBreaks = Flag(a, "crlf");
    // A negative context length from the configuration becomes 0; --context-chars is read by
    // ContextFromText.
    o.context = std::max(setup.config.contextLength, 0);
    if (auto c = Value(a, "context-chars")) o.context = ContextFromText(*c);
    TakeLargeFilePart(o);
    if (auto j = Value(a, "threads")) {
        // The round trip through to_string refuses anything that is not written as a plain number:
        // "4" passes, while "04", "+4", "4x" and "0" are refused.
        int n = ContextFromText(*j);
        if (n < 1 || *j != std::to_string(n)) throw UsageError("--threads takes a whole number from 1 up");
        o.threads = n;
    }

    // --files returns here, so --dry-run, --undo-limit and the output options are not checked for
    // it.
    if (listFiles) {
        ProgressLine none(false, nullptr);
        CliMessages messages(console, none);
        return ListRunFiles(o, messages);
    }

    // A preview writes the diff to standard output in place of the export; a replacing
    // run keeps the files' old bytes in the undo journal.
    const bool dryRun = Flag(a, "dry-run");
    // Without -r there is nothing for --dry-run to preview, so the combination is refused before
    // any file is read.
    if (dryRun && !o.replace) throw UsageError("--dry-run previews a replacing run: give -r TEXT");
    uint64_t undoLimit = kDefaultUndoLimit;
    if (auto v = Value(a, "undo-limit")) undoLimit = ParseSize(*v);
    std::optional<DiffPreview> preview;
    std::optional<UndoJournal> journal;
    // The diff goes straight to standard output, not through Output, and a short write throws out
    // of the run.
    if (dryRun) {
        preview.emplace([](std::string_view diff) {
            if (fwrite(diff.data(), 1, diff.size(), stdout) != diff.size())
                throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        });
        o.rewrites = &*preview;
    } else if (o.replace && !Flag(a, "no-undo")) {
        // The journal folder comes from ChosenProgramFolder, which --home has already set in
        // ReadSetup, so --home moves the journal.
        journal.emplace(UndoFolder(ChosenProgramFolder()),
                        UndoRunInfo{o.folders, o.mask, o.expression, o.replacement, o.codePage.name()}, undoLimit);
        o.rewrites = &*journal;
    }

    // With --out, standard output is not the destination, so terminal-only behaviour such as
    // headings, auto colour and flushing is off.
    const bool toTerminal = isatty(STDOUT_FILENO) && !Value(a, "out");
    const OutputChoice choice = PickOutput(a, toTerminal);
    const ExportFormat format = choice.format;
    ExportOptions eo = MakeExportOptions(a, console, o.codePage, setup);
    // A dry run without --out is quiet, so standard output holds only the diff; with --out the
    // export still goes to that file.
    bool quiet = Flag(a, "quiet") || (dryRun && !Value(a, "out"));
    auto saveTo = Value(a, "save-results");
    Output out(Value(a, "out"));

    // The progress line is drawn only when standard error is a terminal, and only once the run has
    // lasted longer than ProgressDelay.
    ProgressLine progress(isatty(STDERR_FILENO),
                          [](std::string_view s) { fwrite(s.data(), 1, s.size(), stderr); }, nullptr,
                          ProgressDelay());
    // The line is fitted to standard error's terminal width when the width can be read; otherwise
    // it keeps its own width.
    if (struct winsize ws{}; ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) progress.setWidth(ws.ws_col);

    // The table needs the whole list for its widths; every other export streams.
    const bool exported = !quiet && choice.exported;
    // Example "-f table -o r.kws": no streaming writer is made, and the list is kept both for the
    // table and for the results file.
    bool streaming = exported && format != ExportFormat::Table;
    bool keepList = saveTo || (exported && format == ExportFormat::Table);
    std::optional<ExportWriter> writer;
    if (streaming) writer.emplace(format, eo, [&](std::string_view s) { out.write(s); });
    Wyniki list(o.codePage);
    // Lines on a terminal are shown as each file ends, the progress line out of their way.
    std::optional<Printer> printer;
    // Printed chunks first clear the progress line. On a terminal each chunk is flushed, so a
    // file's lines appear as soon as it is done.
    if (!quiet && !choice.exported)
        printer.emplace(choice.print, [&](std::string_view s) {
            progress.clear();
            out.write(s);
            if (toTerminal) fflush(stdout);
        });

    CliSink sink(writer ? &*writer : nullptr, keepList ? &list : nullptr);
    // A mask that selects no file is said before the run, which then finds nothing.
    if (o.mask.empty()) console.error("the mask is empty: no file is selected");
    RecordEvents records(sink);
    CliMessages messages(console, progress);
    ProgressEvents progressEvents(progress);
    std::optional<PrintingEvents> printing;
    if (printer) printing.emplace(*printer, toTerminal);
    EventsTee events;
    // The records handler is added only when a writer or a kept list wants records; messages and
    // progress are always added.
    if (writer || keepList) events.add(&records);
    if (printing) events.add(&*printing);
    events.add(&messages);
    events.add(&progressEvents);
    // The writer's opening part is written before the first record arrives from the run.
    if (writer) writer->begin();
    RunResult r = RunSearch(o, events, nullptr);
    progress.clear();
    // The journal is finished before any outcome is checked, so a run that failed a write still
    // has what it rewrote recorded.
    if (journal) journal->finish();
    if (dryRun && fflush(stdout) != 0)
        throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    // For a bad expression nothing else is written: the export is not ended, Output::finish is not
    // called (so no --out file is made), and no settings or results file is saved.
    if (r.outcome == RunOutcome::BadExpression) {
        console.say(eo.messages.JStanWyrazenieZawieraBledy);
        console.error(r.error);
        return 2;
    }
    // The settings file is written only after the expression was accepted, and it holds the merged
    // settings, not RunOptions.
    if (auto file = Value(a, "save-settings")) SaveSearchSettingsFile(*file, st);
    // Whatever was found is written out, also when a rewrite failed.
    if (writer) writer->end();
    if (printer)
        printer->summary({r.summary.searched, -1, std::chrono::milliseconds(r.summary.milliseconds)});
    // The table is built from the complete list only now, because its column widths depend on
    // every record.
    if (exported && format == ExportFormat::Table) {
        std::string text;
        ExportList(list, format, eo, text);
        out.write(text);
    }
    // When quiet, finish is skipped, so -q together with --out creates no file.
    if (!quiet) out.finish();
    // The results file is saved before a failed write is reported, so whatever was found is kept.
    if (saveTo) SaveResultsFile(*saveTo, list);
    if (r.outcome == RunOutcome::WriteFailed) {
        console.error(r.error);
        return 2;
    }
    // "*.txt;*.c" is one pattern, matched by names holding ';' only.
    if (o.mask.find(';') != std::string::npos && r.summary.files == 0)
        console.error("the mask \"" + o.mask + "\" is one pattern: \";\" does not separate masks");
    // Grep's forms leave standard error to errors, as grep and ripgrep do: a script that
    // reads it, or a terminal under the lines, gets no line of counts it did not ask for.
    if (choice.exported || Flag(a, "stats"))
        console.say(FormatMessage(eo.messages.JStanZnalezionoWPlikach,
                                  {std::to_string(r.summary.matches), std::to_string(r.summary.files),
                                   r.summary.secondsText()}));
    if (messages.leftOut > 0)
        console.error("files and folders left out: " + std::to_string(messages.leftOut) + " (named above)");
    // A file left unwritten is a failed write, and a file or folder not searched whole a
    // failed search, though the run went on.
    if (!r.notWritten.empty() || r.summary.failed > 0) return 2;
    return r.summary.matches > 0 ? 0 : 1;
}

// A text of the run's code page, shown in the locale's.
std::string Shown(const std::string& bytes, const std::string& codePage) {
    auto cp = CodePage::byName(codePage);
    return cp ? cp->toUtf8(bytes) : bytes;
}

// Without --list, undoes one run: the one named by the positional number, or else the latest one
// not yet undone. Exit status 0 when a file was restored, 1 when none was, 2 when any restore
// failed.
int Undo(int argc, char** argv, Console& console) {
    Args a = Parse(argc, argv, 2, kUndoOptions);
    if (a.positional.size() > 1) throw UsageError("undo takes one run number at most");
    if (auto home = Value(a, "home")) SetProgramFolder(*home);
    const std::string folder = UndoFolder(ChosenProgramFolder());
    const std::vector<UndoRunEntry> runs = ListUndoRuns(folder);

    if (Flag(a, "list")) {
        if (!a.positional.empty()) throw UsageError("undo --list takes no run number");
        std::string out;
        for (const UndoRunEntry& run : runs) {
            // The time field stays empty when localtime_r fails.
            char when[32] = "";
            const time_t t = static_cast<time_t>(run.time);
            struct tm local{};
            if (localtime_r(&t, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
            const std::string& cp = run.info.codePage;
            // Fields are separated by tabs: run, time, file count, bytes kept, folders, and
            // expression -> replacement, with "(undone)" added for runs already undone.
            std::string line = run.run + "\t" + when + "\t" + std::to_string(run.files.size()) + " files\t" +
                               std::to_string(run.bytes) + " bytes\t" + Shown(run.info.folders, cp) + "\t" +
                               Shown(run.info.expression, cp) + " -> " + Shown(run.info.replacement, cp) +
                               (run.undone ? "\t(undone)" : "") + "\n";
            out += console.locale.isUtf8() ? line : console.locale.fromUtf8(line);
        }
        fwrite(out.data(), 1, out.size(), stdout);
        // An empty journal prints nothing on standard output, a note on standard error, and exits
        // with 1.
        if (runs.empty()) console.say("No replacing run is kept in " + folder);
        return runs.empty() ? 1 : 0;
    }

    const UndoRunEntry* run = nullptr;
    if (a.positional.empty()) {
        // The search goes backwards from the end of ListUndoRuns's list and stops at the first
        // entry not marked undone.
        for (auto it = runs.rbegin(); it != runs.rend() && !run; ++it)
            if (!it->undone) run = &*it;
        if (!run) {
            console.say("Nothing to undo: no replacing run is kept in " + folder);
            return 1;
        }
    } else {
        for (const UndoRunEntry& r : runs)
            if (r.run == a.positional.front()) run = &r;
        if (!run) throw std::runtime_error("no run " + a.positional.front() + " is kept in " + folder);
    }
    const UndoReport report = UndoRun(*run);
    std::string out;
    for (const std::string& path : report.restored) out += "restored: " + path + "\n";
    fwrite(out.data(), 1, out.size(), stdout);
    // Standard output is flushed before the messages on standard error, so on a shared terminal
    // the restored paths come first.
    fflush(stdout);
    for (const std::string& path : report.changed)
        console.error("changed since run " + run->run + ", left as it is: " + path);
    for (const std::string& why : report.failed) console.error("cannot restore " + why);
    console.say("Run " + run->run + ": " + std::to_string(report.restored.size()) + " files restored, " +
                std::to_string(report.changed.size()) + " changed since and left as they are, " +
                std::to_string(report.unchanged.size()) + " already as before the run.");
    if (!report.failed.empty()) return 2;
    // Failures take precedence, so a run with both restored and failed files gives 2.
    return report.restored.empty() ? 1 : 0;
}

// Loads a results file, warns about a partial last record, and writes it in the chosen format to
// standard output or --out. Exit status 1 when the list holds no match.
int Export(int argc, char** argv, Console& console) {
    Args a = Parse(argc, argv, 2, kExportOptions);
    if (a.positional.size() != 1) throw UsageError("export takes one results file");
    Setup setup = ReadSetup(a);
    CodePage cp = PickCodePage(a, console, setup.config);
    ExportFormat format = PickFormat(a);
    ExportOptions eo = MakeExportOptions(a, console, cp, setup);
    Wyniki list(cp);
    const std::string& path = a.positional.front();
    LoadResultsFile(path, list);
    // A remainder that is not a whole record is passed over, as the window does; a file
    // cut short is worth a word, since what was cut off is not in the export.
    struct stat st{};
    // The warning is given only for a file larger than one record with a remainder. For example,
    // three whole records plus 5 bytes gives "ends in 5 bytes", while a file shorter than one
    // record gets no warning.
    if (stat(path.c_str(), &st) == 0 && st.st_size > off_t(kRecordSize) && st.st_size % off_t(kRecordSize) != 0)
        console.error("warning: " + path + " ends in " + std::to_string(st.st_size % off_t(kRecordSize)) +
                      " bytes that are not a whole record (the file may have been cut short); they are left out");
    std::string text;
    ExportList(list, format, eo, text);
    Output out(Value(a, "out"));
    out.write(text);
    out.finish();
    return list.matchCount() > 0 ? 0 : 1;
}

} // namespace

// argv[1] chooses the command, and each command parses its options from index 2. Every exception
// ends in status 2, and usage errors also print the help hint.
int main(int argc, char** argv) {
    Console console;
    std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "-h" || command == "--help" || command == "help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (command == "--version") {
            puts("kwerda-cli 1.00");
            return 0;
        }
        if (command == "search") return Search(argc, argv, console);
        if (command == "export") return Export(argc, argv, console);
        if (command == "undo") return Undo(argc, argv, console);
        // With no arguments the message is "no command given"; any other word is named as an
        // unknown command.
        throw UsageError(command.empty() ? "no command given" : "unknown command: " + command);
    } catch (const UsageError& e) {
        console.error(e.what());
        console.say("Try: kwerda-cli --help");
        return 2;
    } catch (const std::exception& e) {
        console.error(e.what());
        return 2;
    }
}
