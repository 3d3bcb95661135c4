#include "ui/single_file_commands.h"

#include "controls/large_text_view.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_path_progress_bar.h"
#include "lang/messages.h"
#include "platform/file_io.h"
#include "search/pattern.h"
#include "search/search_run.h"
#include "search/search_text.h"
#include "ui/command_host.h"
#include "ui/dialogs.h"
#include "ui/file_dialog.h"
#include "ui/help_page.h"
#include "ui/options_page.h"
#include "ui/single_file_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kwerda {

namespace {

// The error of a file that cannot be opened on the page, with the system's reason.
std::runtime_error CannotOpen(const std::string& path, int err) {
    return std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(err));
}

std::string Bytes(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString FromBytes(const std::string& name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
}

QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

// How the editor's documents look: taken from the editor on the window's thread, given
// to documents made on a worker thread (setting them later would lay a large document
// out again).
struct DocumentLook {
    QFont font;
    QTextOption option;
    qreal margin = 4;
    explicit DocumentLook(const QPlainTextEdit* editor)
        : font(editor->document()->defaultFont()),
          option(editor->document()->defaultTextOption()),
          margin(editor->document()->documentMargin()) {}
};

// A text document of the editor's kind holding text, made on any thread and handed to
// the window's thread.
std::unique_ptr<QTextDocument> DocumentOf(std::u16string_view text, const DocumentLook& look) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(look.font);
    doc->setDefaultTextOption(look.option);
    doc->setDocumentMargin(look.margin);
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(ToQString(text));
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    doc->moveToThread(QCoreApplication::instance()->thread());
    return doc;
}

// The text of a file on the page: its search text shown piece by piece, each piece cut
// after a line break (a character never spans one), so that reading can show how far
// it got and stop when told. The document gets its editor's layout here, on the worker
// thread, and every line its layout object, so that the window's thread only has to
// look at them again when the editor takes the document.
std::unique_ptr<QTextDocument> DocumentOfSearchText(std::string_view search, const CodePage& cp,
                                                    const DocumentLook& look,
                                                    const std::function<void(size_t done)>& progress) {
    constexpr size_t kPiece = size_t(4) << 20;
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(look.font);
    doc->setDefaultTextOption(look.option);
    doc->setDocumentMargin(look.margin);
    auto* layout = new QPlainTextDocumentLayout(doc.get());
    doc->setDocumentLayout(layout);
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc.get());
    for (size_t at = 0; at < search.size();) {
        size_t to = search.size();
        if (search.size() - at > kPiece) {
            const size_t lf = search.find('\n', at + kPiece - 1);
            to = lf == std::string_view::npos ? search.size() : lf + 1;
        }
        const std::u16string piece = EditorText(search.substr(at, to - at), cp);
        cursor.insertText(ToQString(piece));
        at = to;
        progress(at);
    }
    // The editor looks at every line's layout when it takes the document; made here.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    doc->moveToThread(QCoreApplication::instance()->thread());
    return doc;
}

// Hands the memory that freed text documents and file buffers leave in the allocator's
// pools back to the system, so that closing a large file gives its memory back.
void GiveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The number of lines of a file of `size` bytes, judged by its first megabyte (lines of
// 40 bytes when it cannot be read).
uint64_t EstimatedLines(const std::string& path, uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string sample(size_t(std::min<uint64_t>(size, 1 << 20)), '\0');
    if (sample.empty() || !in.read(sample.data(), std::streamsize(sample.size())))
        return size / 40;
    const auto breaks = uint64_t(std::count(sample.begin(), sample.end(), '\n')) + 1;
    return uint64_t(double(size) * double(breaks) / double(sample.size()));
}

// Reading stopped by the user (Cancel).
struct LoadCancelled {};

std::atomic<uint64_t> gLargeFileLimit{SingleFileCommands::kLargeFileLimit};
std::function<void()> gLoadHook;

// Typed or edited text that the code page cannot hold. Find, Replace all and the test
// panel say so in their status line; saving reports it in the error box.
class CodePageRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Count(size_t n) {
    return std::to_string(n);
}

// The editor's text as the engine searches it (line breaks CR LF); refusal, with the
// code page's name and the missing character, when the code page cannot hold it.
std::string EngineSubject(std::u16string_view text, const CodePage& cp, const std::string& refusal) {
    std::string subject, missing;
    if (!EngineBytes(text, cp, "\r\n", subject, &missing))
        throw CodePageRefusal(FormatMessage(refusal, {cp.name(), missing}));
    return subject;
}

} // namespace

struct SingleFileCommands::Loaded {
    std::string path;
    CodePage codePage = CodePage::utf8();
    FileLayout layout;
    std::unique_ptr<QTextDocument> doc;
    EditorRange range;
    // A file for the read-only view: its search text and the start of each line.
    bool large = false;
    std::string text;
    std::vector<uint32_t> lines;
};

template <class Work> auto SingleFileCommands::offThread(Work work) -> decltype(work()) {
    return offThread(std::move(work), nullptr);
}

template <class Work, class Slow>
auto SingleFileCommands::offThread(Work work, Slow slow) -> decltype(work()) {
    using Result = decltype(work());
    std::optional<Result> result;
    std::exception_ptr error;
    // The loop that waits, and the one that takes input too once the caller's window
    // is shown; the worker's end quits both.
    QEventLoop loop, withInput;
    bool finished = false;
    busy_ = true;
    std::thread worker([&] {
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, [&] {
            finished = true;
            withInput.quit();
            loop.quit();
        }, Qt::QueuedConnection);
    });
    if constexpr (!std::is_null_pointer_v<Slow>) {
        // Still working after a moment: the caller shows a window of its own, modal,
        // which takes clicks and keys from then on.
        QTimer::singleShot(kSlowAfterMs, &loop, [&] {
            if (finished)
                return;
            slow();
            withInput.exec(QEventLoop::AllEvents);
        });
    }
    // Painting and timers go on; clicks and keys wait, so no command starts meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    busy_ = false;
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

SingleFileCommands::SingleFileCommands(CommandHost& host, SingleFilePage& page, HelpPage& help)
    : QObject(&host.window()), host_(host), page_(page), help_(help) {
    auto command = [this](void (SingleFileCommands::*handler)()) {
        return [this, handler] { host_.run([this, handler] { (this->*handler)(); }); };
    };
    connect(page_.WczytajPlik, &QPushButton::clicked, this, command(&SingleFileCommands::WczytajPlikClick));
    connect(page_.ZapiszPlik, &QPushButton::clicked, this, command(&SingleFileCommands::ZapiszPlikClick));
    connect(page_.ZapiszPlikJako, &QPushButton::clicked, this, command(&SingleFileCommands::ZapiszPlikJakoClick));
    connect(page_.Zamknij, &QPushButton::clicked, this, command(&SingleFileCommands::ZamknijClick));
    connect(page_.Znajdz, &QPushButton::clicked, this, command(&SingleFileCommands::ZnajdzClick));
    connect(page_.Nastepny, &QPushButton::clicked, this, command(&SingleFileCommands::NastepnyClick));
    connect(page_.Wszystkie, &QPushButton::clicked, this, command(&SingleFileCommands::WszystkieClick));
    // The boxes' states reach the expression object however they change (a click, or
    // the configuration read at start).
    connect(page_.IstotnaWielkoscLiter2, &QCheckBox::toggled, this,
            command(&SingleFileCommands::IstotnaWielkoscLiter2Click));
    connect(page_.TrybWieloliniowy2, &QCheckBox::toggled, this,
            command(&SingleFileCommands::TrybWieloliniowy2Click));
    // A replacement is written as typed: leaving the box never swaps it for a stored
    // entry spelt in another letter case.
    page_.ZamienNa2->setCaseSensitive(true);
    connect(page_.ZamienNa2, &TQeHistoryComboBox::Exit, this, command(&SingleFileCommands::ZamienNa2Exit));
    connect(help_.ZnajdzTest, &QPushButton::clicked, this, command(&SingleFileCommands::ZnajdzTestClick));
    connect(help_.NastepnyTest, &QPushButton::clicked, this, command(&SingleFileCommands::NastepnyTestClick));

    IstotnaWielkoscLiter2Click();
    TrybWieloliniowy2Click();
    installDocument(DocumentOf(u"", DocumentLook(page_.Edytor)));
}

SingleFileCommands::~SingleFileCommands() = default;

// ---- The editor ----------------------------------------------------------------------

void SingleFileCommands::installDocument(std::unique_ptr<QTextDocument> doc) {
    QPlainTextEdit* editor = page_.Edytor;
    QTextDocument* old = editor->document();
    // The editor deletes a document of its own making itself; ours are children of the
    // editor and go here.
    const bool ours = old->parent() == editor;
    QTextDocument* d = doc.release();
    d->setParent(editor);
    if (!qobject_cast<QPlainTextDocumentLayout*>(d->documentLayout()))
        d->setDocumentLayout(new QPlainTextDocumentLayout(d));
    editor->setDocument(d);
    if (ours) {
        delete old;
        GiveBackFreedMemory();
    }
    // Text the user changes is no longer the text that Next steps through: Next waits
    // for the next Find (a replacing Next would otherwise overwrite the change).
    connect(d, &QTextDocument::contentsChange, this, [this, d](int position, int removed, int added) {
        if (!editing_ && (removed > 0 || added > 0))
            page_.Nastepny->setEnabled(false);
        // A file of mixed line breaks keeps each line's own: the lines an edit removes
        // take theirs along, the lines it brings get the file's first one.
        const int blocks = d->blockCount();
        if (!layout_.breaks.empty()) {
            const int last = std::max(d->characterCount() - 1, 0);
            const int from = d->findBlock(std::min(position, last)).blockNumber();
            const int newBreaks = d->findBlock(std::min(position + added, last)).blockNumber() - from;
            const int oldBreaks = newBreaks - (blocks - blocks_);
            SpliceBreaks(layout_, size_t(from), size_t(std::max(oldBreaks, 0)), size_t(std::max(newBreaks, 0)));
        }
        blocks_ = blocks;
    });
    // Undone back to the text as opened or last saved, the lines have their breaks of
    // then again (an undo brings a removed line break back as a new one).
    connect(d, &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (!modified)
            layout_.breaks = cleanBreaks_;
    });
    blocks_ = d->blockCount();
}

void SingleFileCommands::markClean() {
    cleanBreaks_ = layout_.breaks;
    page_.Edytor->document()->setModified(false);
}

QString SingleFileCommands::editorText() const {
    return page_.Edytor->document()->toRawText();
}

CodePage SingleFileCommands::chosenCodePage() const {
    if (auto cp = CodePage::byName(host_.options().codePageName().toStdString()))
        return *cp;
    return CodePage::fromLocale();
}

CodePage SingleFileCommands::editorCodePage() const {
    return fileCodePage_ ? *fileCodePage_ : chosenCodePage();
}

std::string SingleFileCommands::inCodePage(const QString& text, const CodePage& codePage) const {
    std::string bytes, missing;
    if (!codePage.fromUtf8Exact(text.toStdString(), bytes, &missing))
        throw CodePageRefusal(FormatMessage(host_.messages().JStronaKodowaNieMiesci, {codePage.name(), missing}));
    return bytes;
}

void SingleFileCommands::selectInEditor(size_t start, size_t end) {
    QTextCursor c(page_.Edytor->document());
    c.setPosition(int(start));
    c.setPosition(int(end), QTextCursor::KeepAnchor);
    page_.Edytor->setTextCursor(c);
    page_.Edytor->ensureCursorVisible();
}

void SingleFileCommands::setStan(const std::string& text) {
    page_.Stan->setPath(QString::fromStdString(text));
}

void SingleFileCommands::setStanTest(const std::string& text) {
    help_.StanTest->setPath(QString::fromStdString(text));
}

// ---- Files ---------------------------------------------------------------------------

void SingleFileCommands::setLargeFileLimit(uint64_t bytes) {
    gLargeFileLimit = bytes;
}

void SingleFileCommands::setLoadHook(std::function<void()> hook) {
    gLoadHook = std::move(hook);
}

std::optional<SingleFileCommands::Loaded> SingleFileCommands::load(const std::string& path, size_t start,
                                                                   size_t end) {
    const CodePage cp = chosenCodePage();
    const DocumentLook look(page_.Edytor);
    struct stat st {};
    bool large = false;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > gLargeFileLimit) {
        // What the read-only view takes: the text with a CR before each LF and the
        // start of each line, the lines counted in the file's first megabyte.
        const uint64_t size = uint64_t(st.st_size);
        if (size > LargeTextView::kMaxText)
            throw CannotOpen(path, EFBIG);
        const uint64_t need = size + EstimatedLines(path, size) * 5;
        const auto mb = [](uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
        const std::string text = FormatMessage(host_.messages().JPlikDuzy, {path, mb(size), mb(need)});
        if (!host_.dialogs().question(&host_.window(), QStringLiteral("Kwerda"), QString::fromStdString(text)))
            return std::nullopt;
        large = true;
    }

    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    QProgressDialog progress(&host_.window());
    progress.setObjectName(QStringLiteral("WczytywaniePliku"));
    progress.setWindowTitle(QStringLiteral("Kwerda"));
    progress.setLabelText(QString::fromStdString(FormatMessage(host_.messages().JWczytywaniePliku, {path})));
    progress.setRange(0, 1000);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setWindowModality(Qt::WindowModal);
    // Shown only when reading takes long enough to be seen; never by itself.
    progress.setMinimumDuration(INT_MAX);
    progress.reset();
    connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(permille); });

    try {
        return offThread(
            [&] {
                std::string bytes;
                if (const int err = ReadWholeFile(path, bytes))
                    throw CannotOpen(path, err);
                permille = 50;
                Loaded l;
                l.path = path;
                l.codePage = cp;
                if (large) {
                    // The view keeps the search text itself; the file's bytes go as soon
                    // as it is made, so they are never held twice beside it.
                    std::string search;
                    search.reserve(SearchTextSize(bytes));
                    BuildSearchText(bytes, search);
                    std::string().swap(bytes);
                    if (search.size() > LargeTextView::kMaxText)
                        throw CannotOpen(path, EFBIG);
                    permille = 100;
                    if (cancel)
                        throw LoadCancelled{};
                    l.lines = LargeTextView::LineStartsOf(search, [&](size_t done) {
                        permille = 100 + int(double(done) / double(search.size()) * 900);
                        if (gLoadHook)
                            gLoadHook();
                        if (cancel)
                            throw LoadCancelled{};
                    });
                    l.text = std::move(search);
                    l.large = true;
                    return l;
                }
                l.layout = LayoutOf(bytes);
                std::string search;
                BuildSearchText(bytes, search);
                std::string().swap(bytes);
                permille = 100;
                l.range = EditorRangeOf(search, cp, start, end);
                l.doc = DocumentOfSearchText(search, cp, look, [&](size_t done) {
                    permille = 100 + int(double(done) / double(search.size()) * 900);
                    if (gLoadHook)
                        gLoadHook();
                    if (cancel)
                        throw LoadCancelled{};
                });
                return l;
            },
            [&] {
                // Still working after a moment: the progress window, with Cancel, and
                // it alone takes clicks and keys (it is modal).
                progress.setValue(permille);
                progress.show();
                tick.start();
            });
    } catch (const LoadCancelled&) {
        GiveBackFreedMemory();
        return std::nullopt;
    }
}

void SingleFileCommands::show(Loaded& loaded) {
    // The text Find read last goes with the document it came from.
    RegExPlik.setSubject(std::string());
    if (loaded.large) {
        // The editor's old text goes; the view takes the new one.
        installDocument(DocumentOf(u"", DocumentLook(page_.Edytor)));
        page_.PodgladPliku->setText(std::move(loaded.text), std::move(loaded.lines), loaded.codePage);
        GiveBackFreedMemory();
    } else {
        page_.PodgladPliku->clear();
        installDocument(std::move(loaded.doc));
    }
    showLargeView(loaded.large);
    largeNext_ = 0;
    path_ = loaded.path;
    fileCodePage_ = loaded.codePage;
    layout_ = loaded.layout;
    cleanBreaks_ = layout_.breaks;
    page_.PlikEdytora->setText(FromBytes(path_));
    page_.Nastepny->setEnabled(false);
    if (loaded.large)
        setStan(host_.messages().JTylkoDoOdczytu);
}

void SingleFileCommands::showLargeView(bool on) {
    large_ = on;
    const bool hadFocus = page_.Edytor->hasFocus() || page_.PodgladPliku->hasFocus();
    page_.Edytor->setVisible(!on);
    page_.PodgladPliku->setVisible(on);
    page_.TylkoDoOdczytu->setVisible(on);
    // The view cannot change its text: replacing and saving have nothing to work on.
    for (QWidget* control : std::initializer_list<QWidget*>{page_.Zamieniaj2, page_.ZamienNa2, page_.Wszystkie,
                                                            page_.ZapiszPlik, page_.ZapiszPlikJako})
        control->setEnabled(!on);
    if (hadFocus) {
        if (on)
            page_.PodgladPliku->setFocus();
        else
            page_.Edytor->setFocus();
    }
}

void SingleFileCommands::selectInView(size_t start, size_t end) {
    page_.PodgladPliku->select(start, end);
}

void SingleFileCommands::scrollToSelection() {
    if (large_) {
        LargeTextView* view = page_.PodgladPliku;
        view->ensureCaretVisible();
        QTimer::singleShot(0, view, [view] { view->ensureCaretVisible(); });
        return;
    }
    QPlainTextEdit* editor = page_.Edytor;
    editor->ensureCursorVisible();
    QTimer::singleShot(0, editor, [editor] { editor->ensureCursorVisible(); });
}

bool SingleFileCommands::openFile(const std::string& path) {
    if (busy_)
        return false;
    std::optional<Loaded> loaded = load(path, 0, 0);
    if (!loaded || !confirmDiscard())
        return false;
    show(*loaded);
    selectInEditor(0, 0);
    return true;
}

bool SingleFileCommands::showResult(const std::string& path, bool fileHeader, int32_t pozycja,
                                    int32_t dlugosc) {
    if (busy_)
        return false;
    const size_t start = pozycja > 0 ? size_t(pozycja) - 1 : 0;
    const size_t end = start + size_t(std::max<int32_t>(dlugosc, 0));
    std::optional<Loaded> loaded = load(path, start, end);
    if (!loaded || !confirmDiscard())
        return false;
    show(*loaded);
    if (large_)
        selectInView(fileHeader ? 0 : start, fileHeader ? 0 : end);
    else if (fileHeader)
        selectInEditor(0, 0);
    else
        selectInEditor(loaded->range.start, loaded->range.end);
    return true;
}

void SingleFileCommands::saveTo(const std::string& path) {
    const QString text = editorText();
    const std::u16string_view view = View(text);
    const CodePage cp = editorCodePage();
    const FileLayout layout = layout_;
    const std::string& refusal = host_.messages().JStronaKodowaNieMiesci;
    offThread([&] {
        std::string bytes, missing;
        if (!FileBytes(view, cp, layout, bytes, &missing))
            throw CodePageRefusal(FormatMessage(refusal, {cp.name(), missing}));
        WriteFileAtomically(path, bytes);
        return true;
    });
}

bool SingleFileCommands::confirmDiscard() {
    if (busy_)
        return false;
    if (!page_.Edytor->document()->isModified())
        return true;
    const SaveChoice choice = host_.dialogs().askSaveChanges(&host_.window(), QStringLiteral("Kwerda"),
                                                             QString::fromStdString(host_.messages().JZapiszZmiany));
    if (choice == SaveChoice::Discard)
        return true;
    if (choice == SaveChoice::Cancel)
        return false;
    try {
        if (path_.empty()) {
            if (!page_.DialogZapisywaniaPliku->execute(host_.dialogs(), &host_.window()))
                return false;
            saveTo(Bytes(page_.DialogZapisywaniaPliku->fileName()));
        } else {
            saveTo(path_);
        }
        markClean();
        return true;
    } catch (...) {
        // Called also where nothing would catch it (closing the window).
        host_.reportError(CommandHost::CurrentErrorText());
        return false;
    }
}

void SingleFileCommands::WczytajPlikClick() {
    if (busy_ || !page_.DialogOtwieraniaPliku->execute(host_.dialogs(), &host_.window()))
        return;
    openFile(Bytes(page_.DialogOtwieraniaPliku->fileName()));
}

void SingleFileCommands::ZapiszPlikClick() {
    if (busy_ || large_ || path_.empty())
        return;
    saveTo(path_);
    markClean();
}

void SingleFileCommands::ZapiszPlikJakoClick() {
    if (busy_ || large_ || !page_.DialogZapisywaniaPliku->execute(host_.dialogs(), &host_.window()))
        return;
    saveTo(Bytes(page_.DialogZapisywaniaPliku->fileName()));
    // The open file (if any) still lacks the changes; a text of no file is now kept.
    if (path_.empty())
        markClean();
}

void SingleFileCommands::ZamknijClick() {
    if (busy_ || !confirmDiscard())
        return;
    RegExPlik.setSubject(std::string());
    if (large_) {
        page_.PodgladPliku->clear();
        showLargeView(false);
        GiveBackFreedMemory();
    }
    installDocument(DocumentOf(u"", DocumentLook(page_.Edytor)));
    path_.clear();
    fileCodePage_.reset();
    layout_ = FileLayout{};
    cleanBreaks_.clear();
    page_.PlikEdytora->clear();
    selectInEditor(0, 0);
    page_.Nastepny->setEnabled(false);
}

// ---- Find, Next, Replace all ---------------------------------------------------------

bool SingleFileCommands::compilePattern(const CodePage& codePage) {
    ExpressionOptions o;
    o.regular = page_.WyrazenieRegularne2->isChecked();
    o.caseSensitive = page_.IstotnaWielkoscLiter2->isChecked();
    o.dotAll = page_.TrybWieloliniowy2->isChecked();
    o.wholeWords = page_.CaleSlowa2->isChecked();
    // A line break between two lines of the field is CR LF, as in the searched text.
    QString expression = page_.Wyrazenie2->toPlainText();
    expression.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const std::string pattern = PatternFromOptions(inCodePage(expression, codePage), o);
    RegExPlik.setCodePage(codePage);
    RegExPlik.setOptions(RegexOptionsFor(o));
    RegExPlik.setRegEx(pattern);
    try {
        RegExPlik.Compile();
    } catch (const RegexError&) {
        setStan(host_.messages().JStanWyrazenieZawieraBledy);
        return false;
    }
    RegExPlik.Study();
    return true;
}

void SingleFileCommands::showMatch(bool replace) {
    const CodePage cp = RegExPlik.codePage();
    const size_t start = RegExPlik.matchStart();
    const size_t end = RegExPlik.matchEnd();
    if (!replace) {
        const EditorRange r = EditorRangeOf(RegExPlik.subject(), cp, start, end);
        selectInEditor(r.start, r.end);
        return;
    }
    // The editor shows the subject (Next is disabled once the user changes the text),
    // so the replacement is made in it as a small edit that one undo takes back.
    const EditorSplice splice = SpliceBefore(RegExPlik.subject(), cp, start, end);
    const size_t newEnd = start + RegExPlik.Replace().size();
    const std::u16string part = SpliceText(RegExPlik.subject(), cp, splice, newEnd);
    {
        editing_ = true;
        QTextCursor c(page_.Edytor->document());
        c.beginEditBlock();
        c.setPosition(int(splice.from));
        c.setPosition(int(splice.to), QTextCursor::KeepAnchor);
        c.insertText(ToQString(part));
        c.endEditBlock();
        editing_ = false;
    }
    const EditorRange r = SplicedRangeOf(RegExPlik.subject(), cp, splice, newEnd, start, newEnd);
    selectInEditor(r.start, r.end);
}

void SingleFileCommands::ZnajdzClick() {
    try {
        find();
    } catch (const CodePageRefusal& e) {
        setStan(e.what());
    }
}

void SingleFileCommands::find() {
    if (busy_)
        return;
    if (large_) {
        findInView();
        return;
    }
    const QString text = editorText();
    const std::u16string_view view = View(text);
    if (text.isEmpty())
        return;
    const CodePage cp = editorCodePage();
    if (!compilePattern(cp))
        return;
    const bool replace = page_.Zamieniaj2->isChecked();
    if (replace)
        RegExPlik.setReplacement(inCodePage(page_.ZamienNa2->currentText(), cp));
    setStan(host_.messages().JStanRozpoczetoPrzeszukiwaniePliku);
    const std::string& refusal = host_.messages().JStronaKodowaNieMiesci;
    const size_t count = offThread([&] {
        RegExPlik.setSubject(EngineSubject(view, cp, refusal));
        size_t n = 0;
        for (bool found = RegExPlik.Match(); found; found = RegExPlik.MatchAgain())
            ++n;
        // From the start again, for the first match to show and for Next.
        if (n > 0)
            RegExPlik.Match();
        return n;
    });
    if (count > 0)
        page_.Nastepny->setEnabled(true);
    setStan(FormatMessage(host_.messages().JStanZnalezionoPasujacych, {Count(count)}));
    if (count > 0)
        showMatch(replace);
    else
        page_.Edytor->ensureCursorVisible();
}

void SingleFileCommands::NastepnyClick() {
    if (busy_)
        return;
    if (large_) {
        nextInView();
        return;
    }
    const bool replace = page_.Zamieniaj2->isChecked();
    if (offThread([this] { return RegExPlik.MatchAgain(); }))
        showMatch(replace);
}

void SingleFileCommands::WszystkieClick() {
    try {
        replaceAll();
    } catch (const CodePageRefusal& e) {
        setStan(e.what());
    }
}

void SingleFileCommands::replaceAll() {
    if (busy_ || large_)
        return;
    const QString text = editorText();
    const std::u16string_view view = View(text);
    if (text.isEmpty())
        return;
    const CodePage cp = editorCodePage();
    if (!compilePattern(cp))
        return;
    RegExPlik.setReplacement(inCodePage(page_.ZamienNa2->currentText(), cp));
    setStan(host_.messages().JStanRozpoczetoZamiane);
    const std::string& refusal = host_.messages().JStronaKodowaNieMiesci;
    const DocumentLook look(page_.Edytor);
    struct Replaced {
        size_t count = 0;
        std::unique_ptr<QTextDocument> doc;
    };
    Replaced replaced = offThread([&] {
        RegExPlik.setSubject(EngineSubject(view, cp, refusal));
        Replaced r;
        r.count = RegExPlik.ReplaceAll();
        if (r.count > 0)
            r.doc = DocumentOf(EditorText(RegExPlik.subject(), cp), look);
        return r;
    });
    if (replaced.count > 0) {
        // The view stays where it was; nothing is selected.
        QScrollBar* bar = page_.Edytor->verticalScrollBar();
        const int scrolled = bar->value();
        const int caret = page_.Edytor->textCursor().position();
        installDocument(std::move(replaced.doc));
        page_.Edytor->document()->setModified(true);
        QTextCursor c(page_.Edytor->document());
        c.setPosition(std::min(caret, page_.Edytor->document()->characterCount() - 1));
        page_.Edytor->setTextCursor(c);
        bar->setValue(scrolled);
    }
    setStan(FormatMessage(host_.messages().JStanZamieniono, {Count(replaced.count)}));
}

void SingleFileCommands::findInView() {
    const std::string_view text = page_.PodgladPliku->text();
    if (text.empty())
        return;
    const CodePage cp = editorCodePage();
    if (!compilePattern(cp))
        return;
    setStan(host_.messages().JStanRozpoczetoPrzeszukiwaniePliku);
    struct Counted {
        size_t count = 0, start = 0, end = 0;
    };
    const Counted found = offThread([&] {
        Counted c;
        size_t from = 0, start = 0, end = 0;
        while (RegExPlik.MatchIn(text, from, &start, &end)) {
            if (c.count++ == 0) {
                c.start = start;
                c.end = end;
            }
            from = end;
        }
        return c;
    });
    if (found.count > 0)
        page_.Nastepny->setEnabled(true);
    setStan(FormatMessage(host_.messages().JStanZnalezionoPasujacych, {Count(found.count)}));
    if (found.count > 0) {
        largeNext_ = found.end;
        selectInView(found.start, found.end);
    } else {
        page_.PodgladPliku->ensureCaretVisible();
    }
}

void SingleFileCommands::nextInView() {
    const std::string_view text = page_.PodgladPliku->text();
    size_t start = 0, end = 0;
    if (offThread([&] { return RegExPlik.MatchIn(text, largeNext_, &start, &end); })) {
        largeNext_ = end;
        selectInView(start, end);
    }
}

void SingleFileCommands::IstotnaWielkoscLiter2Click() {
    unsigned o = RegExPlik.options();
    if (page_.IstotnaWielkoscLiter2->isChecked())
        o &= ~unsigned(PerlRegEx::preCaseLess);
    else
        o |= PerlRegEx::preCaseLess;
    RegExPlik.setOptions(o);
}

void SingleFileCommands::TrybWieloliniowy2Click() {
    unsigned o = RegExPlik.options();
    if (page_.TrybWieloliniowy2->isChecked())
        o |= PerlRegEx::preSingleLine;
    else
        o &= ~unsigned(PerlRegEx::preSingleLine);
    RegExPlik.setOptions(o);
}

void SingleFileCommands::ZamienNa2Exit() {
    page_.ZamienNa2->AddCurrentToHistory();
}

// ---- The test panel ------------------------------------------------------------------

void SingleFileCommands::ZnajdzTestClick() {
    try {
        findInSample();
    } catch (const CodePageRefusal& e) {
        setStanTest(e.what());
    }
}

void SingleFileCommands::findInSample() {
    const QString sample = help_.TekstTest->text();
    const QString expression = help_.WyrazenieTest->text();
    if (sample.isEmpty() || expression.isEmpty())
        return;
    const CodePage cp = chosenCodePage();
    const std::string pattern = inCodePage(expression, cp);
    std::string subject, missing;
    if (!EngineBytes(View(sample), cp, "\r\n", subject, &missing))
        throw CodePageRefusal(FormatMessage(host_.messages().JStronaKodowaNieMiesci, {cp.name(), missing}));
    RegExTest.setCodePage(cp);
    RegExTest.setRegEx(pattern);
    RegExTest.setSubject(std::move(subject));
    try {
        RegExTest.Compile();
    } catch (const RegexError&) {
        setStanTest(host_.messages().JStanWyrazenieZawieraBledy);
        return;
    }
    RegExTest.Study();
    size_t count = 0;
    for (bool found = RegExTest.Match(); found; found = RegExTest.MatchAgain())
        ++count;
    if (count > 0)
        help_.NastepnyTest->setEnabled(true);
    setStanTest(FormatMessage(host_.messages().JStanZnalezionoPasujacych, {Count(count)}));
    if (RegExTest.Match())
        selectInSample();
}

void SingleFileCommands::selectInSample() {
    const EditorRange r =
        EditorRangeOf(RegExTest.subject(), RegExTest.codePage(), RegExTest.matchStart(), RegExTest.matchEnd());
    help_.TekstTest->setSelection(int(r.start), int(r.end - r.start));
}

void SingleFileCommands::NastepnyTestClick() {
    if (RegExTest.MatchAgain())
        selectInSample();
}

} // namespace kwerda
