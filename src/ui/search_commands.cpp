#include "ui/search_commands.h"

#include "controls/qe_history_combo_box.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "export/export.h"
#include "export/search_settings.h"
#include "platform/file_io.h"
#include "platform/program_folder.h"
#include "search/pattern.h"
#include "search/ignore_rules.h"
#include "search/journal.h"
#include "search/search_run.h"
#include "search/unified_diff.h"
#include "ui/colour_panel.h"
#include "ui/command_host.h"
#include "ui/dialogs.h"
#include "ui/file_dialog.h"
#include "ui/options_page.h"
#include "ui/results_view.h"
#include "ui/search_page.h"
#include "ui/sound.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace kwerda {

namespace {

// How often the window takes the run's progress: about 30 times a second.
constexpr int kProgressIntervalMs = 33;

std::string Bytes(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString FromBytes(std::string_view name) {
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Typed text in the code page's bytes; a text the code page cannot hold is refused with
// a message that names the character, never turned into "?" (which an expression would
// read as a quantifier).
std::string InCodePage(const QString& text, const CodePage& codePage, const Messages& messages) {
    std::string bytes, missing;
    if (!codePage.fromUtf8Exact(text.toStdString(), bytes, &missing))
        throw std::runtime_error(
            FormatMessage(messages.JStronaKodowaNieMiesci, {codePage.name(), missing}));
    return bytes;
}

QString FromCodePage(const std::string& bytes, const CodePage& codePage) {
    return FromUtf8(codePage.toUtf8(bytes));
}

// The expression field's text as the run searches for it: a line break between two
// lines of the field is CR LF, as in every searched text.
QString ExpressionText(const QPlainTextEdit* field) {
    QString text = field->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void SetExpressionText(QPlainTextEdit* field, QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    field->setPlainText(text);
}

CodePage ChosenCodePage(const OptionsPage& options) {
    if (auto cp = CodePage::byName(options.codePageName().toStdString()))
        return *cp;
    return CodePage::fromLocale();
}

uint32_t Rgb(const ColourPanel* panel) {
    return toColorRef(panel->color());  // a system colour as it is now
}

// The undo journal's folder of a window whose program folder is programFolder: beside it
// when the program folder was chosen (--home, or a folder given to the window, as tests
// do), in the user's data folder otherwise.
std::string WindowUndoFolder(const QString& programFolder) {
    std::string folder = Bytes(programFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const bool chosen = !ChosenProgramFolder().empty() || folder != DefaultProgramFolder(ExecutableFolder());
    return UndoFolder(chosen ? folder : std::string());
}

// Collects the diff of every file a previewing run would rewrite, the file untouched.
// Past a few megabytes the files are still counted but their diffs no longer kept.
class PreviewCollector : public RewriteObserver {
public:
    static constexpr size_t kMaxKept = 4u << 20;

    bool beforeRewrite(const std::string& path, FileRewrite& file) override {
        if (file.oldBytes == file.newBytes)
            return false;
        ++files;
        if (diff.size() < kMaxKept)
            diff += UnifiedDiff(path, file.oldBytes, file.newBytes);
        else
            ++left;
        return false;
    }

    std::string diff;
    size_t files = 0, left = 0;
};

// The first names of a list for a message box, one a line: a box taller than the screen
// cannot be read or answered, so past 30 names a last line "…" stands for the rest.
QString NamesForBox(const QStringList& names) {
    constexpr int kShown = 30;
    QStringList shown = names.mid(0, kShown);
    if (names.size() > kShown)
        shown << QStringLiteral("…");
    return shown.join(QLatin1Char('\n'));
}

// A folder of the folder field that does not exist (a listing fails with ENOENT only
// for a folder named there, or one gone since its parent was read).
bool IsMissingFolder(const LeftOut& l) {
    return l.error == ENOENT && !l.path.empty() && l.path.back() == '/';
}

// Why a file or folder was left out, in the window's language.
QString LeftOutText(const LeftOut& l, const Messages& messages) {
    const std::string path = FromBytes(l.path).toStdString();
    if (IsMissingFolder(l))
        return FromUtf8(FormatMessage(messages.JBrakKatalogu, {path}));
    if (l.error == EFBIG || l.error == EOVERFLOW)
        return FromUtf8(FormatMessage(messages.JZaDuzy, {path}));
    if (l.error == 0)
        return FromUtf8(FormatMessage(messages.JWyrazenieSiePoddalo, {path, l.reason}));
    return FromUtf8(FormatMessage(messages.JNieMoznaOdczytac, {path, std::strerror(l.error)}));
}


} // namespace

namespace {
SearchCommands::FolderHook& TheFolderHook() {
    static SearchCommands::FolderHook hook;
    return hook;
}
} // namespace

void SearchCommands::setFolderHook(FolderHook hook) {
    TheFolderHook() = std::move(hook);
}

// Collects what the run reports, for the window to take on its own thread: the records
// and statuses of the result list, the progress bar's maximum and value, and whether
// the run told its end.
class SearchCommands::WindowSink : public SearchSink {
public:
    explicit WindowSink(const CodePage& codePage) : batch_(codePage) {}

    void onStatus(RunStatus status, std::string_view folder) override {
        if (status == RunStatus::Folder && TheFolderHook())
            TheFolderHook()(std::string(folder));
        std::lock_guard lock(m_);
        status_ = status;
        folder_.assign(folder);
        statusChanged_ = true;
    }
    void setMax(int max) {
        std::lock_guard lock(m_);
        max_ = max;
    }
    void setValue(int value) {
        std::lock_guard lock(m_);
        value_ = value;
    }
    void setSummaryTold() {
        std::lock_guard lock(m_);
        summaryTold_ = true;
    }
    // The run told its summary: it finished or was stopped.
    bool summaryTold() {
        std::lock_guard lock(m_);
        return summaryTold_;
    }
    void onRecord(const TWynik& record) override {
        std::lock_guard lock(m_);
        batch_.append(record);
    }
    void onFailed(std::string_view path, int error, std::string_view reason) override {
        std::lock_guard lock(m_);
        skipped_.push_back(LeftOut{std::string(path), error, std::string(reason)});
    }

    struct Progress {
        bool statusChanged = false;
        RunStatus status = RunStatus::TworzenieListyPlikow;
        std::string folder;
        int max = -1;     // -1: not set yet
        int value = -1;
        std::vector<LeftOut> skipped;  // since the last take
    };
    // Moves the records collected so far to the end of list and returns the latest
    // status, maximum and value.
    Progress take(Wyniki& list) {
        std::lock_guard lock(m_);
        for (size_t i = 0; i < batch_.size(); ++i)
            list.append(batch_[i]);
        batch_.clear();
        Progress p;
        p.statusChanged = statusChanged_;
        p.status = status_;
        p.folder = folder_;
        p.max = max_;
        p.value = value_;
        p.skipped = std::move(skipped_);
        skipped_.clear();
        statusChanged_ = false;
        return p;
    }

private:
    std::mutex m_;
    Wyniki batch_;
    bool statusChanged_ = false;
    RunStatus status_ = RunStatus::TworzenieListyPlikow;
    std::string folder_;
    int max_ = -1, value_ = -1;
    bool summaryTold_ = false;
    std::vector<LeftOut> skipped_;
};

// The window's consumer of a run's events: the result list's records and statuses, and
// the progress bar counted in folders: its maximum the number of folders the walk
// found, its value 1 as the run begins and one more for each folder done. The summary
// (a run that finished or was stopped) is the time for the end sound.
class SearchCommands::WindowEvents final : public RecordEvents {
public:
    explicit WindowEvents(WindowSink& sink) : RecordEvents(sink), sink_(sink) {}

    void onRunBegins() override {
        sink_.setValue(1);
        RecordEvents::onRunBegins();
    }
    void onFoldersListed(size_t folders) override {
        sink_.setMax(BarUnits(folders));
        RecordEvents::onFoldersListed(folders);
    }
    void onFolderDone(const RunProgress& progress) override {
        RecordEvents::onFolderDone(progress);
        sink_.setValue(BarUnits(1 + uint64_t(progress.foldersDone)));
    }
    void onSummary(const RunSummary& summary) override {
        RecordEvents::onSummary(summary);
        sink_.setSummaryTold();
    }

private:
    static int BarUnits(uint64_t folders) { return static_cast<int>(std::min<uint64_t>(folders, INT_MAX)); }

    WindowSink& sink_;
};

struct SearchCommands::Run {
    // A search or replacing run, the preview of a replacing run, or an undo.
    enum class Kind { Search, Preview, Undo };
    Kind kind = Kind::Search;
    RunOptions options;
    std::unique_ptr<WindowSink> sink;
    std::atomic<bool> stop{false};
    std::atomic<bool> cancel{false};
    RunResult result;
    // A replacing run's journal; a preview's diff.
    std::unique_ptr<UndoJournal> journal;
    std::unique_ptr<PreviewCollector> preview;
    // Where the keyboard was when the run began.
    QPointer<QWidget> focusBefore;
    // The run an undo undoes, and what it did.
    UndoRunEntry undoing;
    UndoReport undone;
    std::thread thread;
};

SearchCommands::SearchCommands(CommandHost& host, SearchPage& page)
    : QObject(&host.window()), host_(host), page_(page), wyniki_(CodePage::fromLocale()),
      undoFolder_(WindowUndoFolder(host.programFolder())) {
    SearchPage& p = page_;
    model_ = new ResultsModel(wyniki_, host_.messages().JWynikiWyszukiwaniaPlik, this);
    model_->setTitle(&host_.messages().JEksportWynikiWyszukiwania);
    p.WynikiWyszukiwania->setModel(model_);
    p.WynikiWyszukiwania->setDrawItem([this](QPainter& painter, int index, const QRect& rect, QStyle::State state) {
        const ResultRow row = model_->index(index).data(ResultsModel::RowRole).value<ResultRow>();
        DrawResultRow(painter, rect, state, row, model_->fileLabel(), fromColorRef(host_.foundColour()),
                      widestLineInView());
    });

    // A found-text colour chosen on the options page shows in the rows at once, results
    // loaded from a file included.
    connect(host_.options().KolorZnalezionegoTekstu, &ColourPanel::colorChanged, this, [this](ColorRef value) {
        host_.setFoundColour(value);
        page_.WynikiWyszukiwania->viewport()->update();
    });

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { takeProgress(); });

    // What a command throws goes to the error box.
    auto command = [this](auto f) { return [this, f] { host_.run(f); }; };
    connect(p.Start, &QPushButton::clicked, this, command([this] { StartClick(); }));
    connect(p.Zatrzymaj, &QPushButton::clicked, this, [this] { ZatrzymajClick(); });
    connect(p.Podglad, &QPushButton::clicked, this, command([this] { PodgladClick(); }));
    connect(p.CofnijZamiane, &QPushButton::clicked, this, command([this] { CofnijZamianeClick(); }));
    // A preview is of a replacing run.
    connect(p.Zamieniaj1, &QToolButton::toggled, this, [this](bool on) { page_.Podglad->setEnabled(on && !run_); });
    p.Podglad->setEnabled(p.Zamieniaj1->isChecked());
    connect(p.Przegladaj, &QToolButton::clicked, this, command([this] { PrzegladajClick(); }));
    connect(p.ZapiszWyniki1, &QPushButton::clicked, this, command([this] { ZapiszWyniki1Click(); }));
    connect(p.WczytajWyniki1, &QPushButton::clicked, this, command([this] { WczytajWyniki1Click(); }));
    connect(p.EksportujWyniki1, &QPushButton::clicked, this, command([this] { EksportujWyniki1Click(); }));
    connect(p.ZapiszWyrazenie1, &QPushButton::clicked, this, command([this] { ZapiszWyrazenie1Click(); }));
    connect(p.WczytajWyrazenie1, &QPushButton::clicked, this, command([this] { WczytajWyrazenie1Click(); }));
    connect(p.IstotnaWielkoscLiter1, &QCheckBox::toggled, this, [this] { IstotnaWielkoscLiter1Click(); });
    connect(p.TrybWieloliniowy1, &QCheckBox::toggled, this, [this] { TrybWieloliniowy1Click(); });
    connect(p.WynikiWyszukiwania, &QAbstractItemView::doubleClicked, this,
            command([this] { WynikiWyszukiwaniaDblClick(); }));
    p.WynikiWyszukiwania->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p.WynikiWyszukiwania, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                TQeNoFocusListBox* list = page_.WynikiWyszukiwania;
                showContextMenu(list->indexAt(at), list->viewport()->mapToGlobal(at));
            });
    // A click on the bar lists what a run left out.
    progressBar_ = p.Postep;
    progressBar_->installEventFilter(this);
    // Enter opens the current row as a double-click does, the menu key opens its menu.
    resultsList_ = p.WynikiWyszukiwania;
    resultsList_->installEventFilter(this);
    bottomPanel_ = p.DolnyPanel1;
    bottomPanel_->installEventFilter(this);

    // Folders, masks and replacement texts are data whose letter case counts: another
    // spelling is another entry, and the typed text is never swapped for a stored one.
    for (TQeHistoryComboBox* box : {p.Katalog, p.Maska, p.Wyklucz, p.ZamienNa1}) {
        box->setCaseSensitive(true);
        connect(box, &TQeHistoryComboBox::Exit, box, &TQeHistoryComboBox::AddCurrentToHistory);
    }

    // F5 and Ctrl+Return start a run from anywhere on the page; Esc stops it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* start = new QShortcut(keys, &p, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(start, &QShortcut::activated, this, [this] {
            if (page_.Start->isEnabled())
                page_.Start->click();
        });
    }
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), &p, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stop, &QShortcut::activated, this, [this] { page_.Zatrzymaj->click(); });

    IstotnaWielkoscLiter1Click();
    TrybWieloliniowy1Click();
}

SearchCommands::~SearchCommands() {
    stopAndWait();
}

bool SearchCommands::running() const {
    return run_ != nullptr;
}

bool SearchCommands::stopping() const {
    return run_ && (run_->stop || run_->cancel);
}

void SearchCommands::stopAndWait() {
    if (!run_)
        return;
    run_->stop = true;
    run_->cancel = true;
    finishRun();
}

void SearchCommands::IstotnaWielkoscLiter1Click() {
    unsigned o = RegEx.options() & ~unsigned(PerlRegEx::preCaseLess);
    if (!page_.IstotnaWielkoscLiter1->isChecked())
        o |= PerlRegEx::preCaseLess;
    RegEx.setOptions(o);
}

void SearchCommands::TrybWieloliniowy1Click() {
    unsigned o = RegEx.options() & ~unsigned(PerlRegEx::preSingleLine);
    if (page_.TrybWieloliniowy1->isChecked())
        o |= PerlRegEx::preSingleLine;
    RegEx.setOptions(o);
}

void SearchCommands::StartClick() {
    startRun(false);
}

void SearchCommands::PodgladClick() {
    if (page_.Zamieniaj1->isChecked())
        startRun(true);
}

void SearchCommands::startRun(bool preview) {
    if (run_)
        return;
    SearchPage& p = page_;
    const OptionsPage& options = host_.options();
    const Messages& messages = host_.messages();
    const CodePage codePage = ChosenCodePage(options);

    auto run = std::make_unique<Run>();
    RunOptions& o = run->options;
    o.codePage = codePage;
    o.expr.regular = p.WyrazenieRegularne1->isChecked();
    o.expr.caseSensitive = !(RegEx.options() & PerlRegEx::preCaseLess);
    o.expr.dotAll = RegEx.options() & PerlRegEx::preSingleLine;
    o.expr.wholeWords = p.CaleSlowa1->isChecked();
    o.replace = p.Zamieniaj1->isChecked();
    try {
        o.expression = InCodePage(ExpressionText(p.Wyrazenie1), codePage, messages);
        if (o.replace)
            o.replacement = InCodePage(p.ZamienNa1->currentText(), codePage, messages);
    } catch (const std::runtime_error& e) {
        // The text cannot be searched for in this code page: said where the run speaks.
        p.Postep->setPath(QString::fromUtf8(e.what()));
        return;
    }

    // A pattern that does not compile ends the run here: nothing else changes.
    RegEx.setCodePage(codePage);
    RegEx.setRegEx(PatternFromOptions(o.expression, o.expr));
    try {
        RegEx.Compile();
    } catch (const RegexError&) {
        p.Postep->setPath(FromUtf8(messages.JStanWyrazenieZawieraBledy));
        return;
    }

    // An exclude field that cannot be read is named, and nothing runs.
    const std::string excluded = Bytes(p.Wyklucz->currentText());
    {
        std::vector<IgnorePattern> patterns;
        const ExcludeFieldError bad = ReadExcludeField(excluded, patterns);
        if (bad.kind == ExcludeFieldError::EmptyPattern) {
            p.Postep->setPath(FromUtf8(messages.JWykluczPustyWzorzec));
            return;
        }
        if (bad.kind == ExcludeFieldError::UnterminatedClass) {
            p.Postep->setPath(FromUtf8(FormatMessage(messages.JWykluczNiezamknietyNawias, {bad.pattern})));
            return;
        }
    }

    // The texts of this run; the folder, mask, exclusions and replacement join their
    // histories.
    o.folders = Bytes(p.Katalog->currentText());
    o.mask = Bytes(p.Maska->currentText());
    o.exclusions = WalkExclusions{excluded, p.PlikiIgnorowania->isChecked(), p.PomijajUkryte->isChecked()};
    p.Wyklucz->AddCurrentToHistory();
    o.subfolders = p.Podkatalogi->isChecked();
    o.skipBinary = p.PrzeszukujPlikiTekstowe->isChecked();
    o.crlfBreaks = options.ZapisujCrLf->isChecked();
    p.Katalog->AddCurrentToHistory();
    p.Maska->AddCurrentToHistory();
    if (o.replace)
        p.ZamienNa1->AddCurrentToHistory();

    o.context = options.contextLength();
    host_.setContextChars(o.context);
    host_.setFoundColour(options.KolorZnalezionegoTekstu->colorRef());
    host_.clearLastFile();

    p.Postep->setValue(1);
    showLeftOut({});
    leftOut_.clear();
    wyniki_.clear();
    wyniki_.setCodePage(codePage);
    model_->reset();
    p.Postep->setPath(FromUtf8(messages.JStanTworzenieListyPlikow));

    // A preview writes nothing; a replacing run keeps the files' old bytes in the undo
    // journal, written on the run's thread before each rename as kwerda-cli does.
    if (preview) {
        run->kind = Run::Kind::Preview;
        run->preview = std::make_unique<PreviewCollector>();
        o.rewrites = run->preview.get();
    } else if (o.replace) {
        run->journal = std::make_unique<UndoJournal>(
            undoFolder_, UndoRunInfo{o.folders, o.mask, o.expression, o.replacement, codePage.name()});
        o.rewrites = run->journal.get();
    }
    run->sink = std::make_unique<WindowSink>(codePage);
    run->focusBefore = QApplication::focusWidget();
    run_ = std::move(run);
    sinceShown_.invalidate();
    setRunning(true);
    Run* r = run_.get();
    r->thread = std::thread([this, r] {
        try {
            WindowEvents events(*r->sink);
            r->result = RunSearch(r->options, events, &r->stop, &r->cancel);
            if (r->journal)
                r->journal->finish();
        } catch (const std::exception& e) {
            r->result.outcome = RunOutcome::WriteFailed;
            r->result.error = e.what();
        }
        // Once, at the end: the window shows the end on its own thread.
        QMetaObject::invokeMethod(this, [this, r] {
            if (run_.get() == r)
                finishRun();
        }, Qt::QueuedConnection);
    });
    progressTimer_->start();
}

void SearchCommands::ZatrzymajClick() {
    if (run_)
        run_->stop = true;
}

void SearchCommands::takeProgress() {
    if (!run_)
        return;
    WindowSink::Progress progress = run_->sink->take(wyniki_);
    for (LeftOut& l : progress.skipped)
        leftOut_.push_back(std::move(l));
    // The list shows new rows at most every 33 ms, and less often as laying them out
    // takes longer (a list of a million rows): the window stays free for at least
    // three quarters of the time.
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= nextShowMs_) {
        QElapsedTimer layout;
        layout.start();
        model_->appended();
        page_.WynikiWyszukiwania->layoutNow();
        nextShowMs_ = std::max<qint64>(kProgressIntervalMs, 4 * layout.elapsed());
        sinceShown_.start();
    }
    SearchPage& p = page_;
    const Messages& messages = host_.messages();
    if (progress.max >= 0 && p.Postep->Max() != progress.max)
        p.Postep->setMax(progress.max);
    if (progress.value >= 0 && p.Postep->Value() != progress.value)
        p.Postep->setValue(progress.value);
    if (progress.statusChanged) {
        switch (progress.status) {
        case RunStatus::TworzenieListyPlikow:
            p.Postep->setPath(FromUtf8(messages.JStanTworzenieListyPlikow));
            break;
        case RunStatus::RozpoczetoPrzeszukiwanie:
            p.Postep->setPath(FromUtf8(messages.JStanRozpoczetoPrzeszukiwanie));
            break;
        case RunStatus::Folder:
            p.Postep->setPath(FromBytes(progress.folder));
            break;
        case RunStatus::WyrazenieZawieraBledy:
        case RunStatus::ZnalezionoWPlikach:
            break;  // the end is shown by finishRun
        }
    }
}

void SearchCommands::finishRun() {
    if (!run_)
        return;
    if (run_->thread.joinable())
        run_->thread.join();
    takeProgress();
    model_->appended();
    progressTimer_->stop();
    const RunResult result = run_->result;
    const std::unique_ptr<Run> ended = std::move(run_);
    setRunning(false);
    if (ended->kind == Run::Kind::Undo) {
        showUndone(ended->undone);
        emit runEnded();
        return;
    }

    SearchPage& p = page_;
    const Messages& messages = host_.messages();
    switch (result.outcome) {
    case RunOutcome::BadExpression:
        p.Postep->setPath(FromUtf8(messages.JStanWyrazenieZawieraBledy));
        break;
    case RunOutcome::WriteFailed:
        // The rows so far stay; no summary and no sound.
        host_.reportError(QString::fromStdString(result.error));
        break;
    case RunOutcome::Finished:
    case RunOutcome::Stopped: {
        // Files changed by someone else while the run was busy with them were left as
        // they are: said as a failed write is, though the run went on.
        if (!result.notWritten.empty()) {
            QStringList texts;
            for (const std::string& text : result.notWritten)
                texts << QString::fromStdString(text);
            host_.reportError(texts.join(QLatin1Char('\n')));
        }
        RunSummary counted = result.summary;
        counted.files = wyniki_.fileCount();
        counted.matches = wyniki_.matchCount();
        // What the run left out and why, said at once after the summary: the mask
        // that selects nothing, the first folder that does not exist, the count of
        // everything left out (listed on a click on the bar).
        QString status = FromUtf8(FormatMessage(messages.JStanZnalezionoWPlikach,
                                                {std::to_string(counted.matches), std::to_string(counted.files),
                                                 counted.secondsText()}));
        QStringList notes, list;
        const std::string& mask = ended->options.mask;
        if (mask.empty())
            notes << FromUtf8(messages.JMaskaPusta);
        else if (mask.find(';') != std::string::npos && counted.files == 0)
            notes << FromUtf8(FormatMessage(messages.JMaskaJednymWzorcem, {FromBytes(mask).toStdString()}));
        list = notes;
        bool folderNamed = false;
        for (const LeftOut& l : leftOut_) {
            const QString text = LeftOutText(l, messages);
            list << text;
            if (!folderNamed && IsMissingFolder(l)) {
                notes << text;
                folderNamed = true;
            }
        }
        if (!leftOut_.empty())
            notes << FromUtf8(FormatMessage(messages.JStanPominieto, {std::to_string(leftOut_.size())}));
        for (const QString& note : notes)
            status += QStringLiteral(" · ") + note;
        p.Postep->setPath(status);
        showLeftOut(list);
        // The keyboard goes to the rows (the first one current), ready for the arrows
        // and Enter; with no rows it goes back to the field it left when the run
        // disabled it. A user typing on one of the other pages keeps it there.
        QWidget* focus = QApplication::focusWidget();
        const bool typingOnOtherPage = focus && focus->window() == &host_.window() && !p.isAncestorOf(focus);
        if (!typingOnOtherPage) {
            if (!wyniki_.empty()) {
                if (!p.WynikiWyszukiwania->currentIndex().isValid())
                    p.WynikiWyszukiwania->setCurrentIndex(model_->index(0));
                p.WynikiWyszukiwania->setFocus(Qt::OtherFocusReason);
            } else if (ended->focusBefore && ended->focusBefore->isEnabled()) {
                ended->focusBefore->setFocus(Qt::OtherFocusReason);
            }
        }
        const OptionsPage& o = host_.options();
        if (ended->sink->summaryTold())
            PlayEndOfSearchSound(host_.sound(), o.OdtwarzajDzwiek->isChecked(),
                                 o.DomyslnyDzwiekInformacji->isChecked(), o.PlikDzwieku->text());
        break;
    }
    }
    emit runEnded();
    // A preview that ran to its end shows its diff; the run follows when confirmed.
    if (ended->kind == Run::Kind::Preview && result.outcome == RunOutcome::Finished)
        showPreview(ended->preview->diff + (ended->preview->left ? "(...)\n" : ""), ended->preview->files,
                    ended->options.codePage);
}

void SearchCommands::showPreview(const std::string& diff, size_t files, const CodePage& codePage) {
    const Messages& messages = host_.messages();
    if (files == 0) {
        host_.dialogs().information(&host_.window(), FromUtf8(messages.JPodgladTytul),
                                    FromUtf8(messages.JPodgladBezZmian));
        return;
    }
    // The files' lines in the code page of the run, their names as the file system has them.
    const QString text = FromUtf8(FormatMessage(messages.JPodgladPytanie, {std::to_string(files)}));
    if (host_.dialogs().confirmDiff(&host_.window(), FromUtf8(messages.JPodgladTytul), text,
                                    FromCodePage(diff, codePage)))
        startRun(false);
}

void SearchCommands::CofnijZamianeClick() {
    if (run_)
        return;
    const Messages& messages = host_.messages();
    const std::vector<UndoRunEntry> runs = ListUndoRuns(undoFolder_);
    const UndoRunEntry* last = nullptr;
    for (auto it = runs.rbegin(); it != runs.rend() && !last; ++it)
        if (!it->undone)
            last = &*it;
    if (!last) {
        host_.dialogs().information(&host_.window(), QStringLiteral("Kwerda"), FromUtf8(messages.JCofnijBrak));
        return;
    }
    // The question names the run and its files (each once, in the run's order).
    const CodePage codePage = CodePage::byName(last->info.codePage).value_or(CodePage::fromLocale());
    QStringList names;
    for (const UndoFileEntry& f : last->files) {
        const QString name = FromBytes(f.path);
        if (!names.contains(name))
            names << name;
    }
    const QString when = QDateTime::fromSecsSinceEpoch(last->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString question =
        FromUtf8(FormatMessage(messages.JCofnijPytanie,
                               {std::to_string(names.size()), codePage.toUtf8(last->info.expression),
                                codePage.toUtf8(last->info.replacement), when.toStdString()})) +
        QStringLiteral("\n\n") + NamesForBox(names);
    if (!host_.dialogs().question(&host_.window(), QStringLiteral("Kwerda"), question))
        return;

    auto run = std::make_unique<Run>();
    run->kind = Run::Kind::Undo;
    run->undoing = *last;
    run->sink = std::make_unique<WindowSink>(codePage);
    run_ = std::move(run);
    setRunning(true);
    page_.Postep->setPath(FromUtf8(messages.JStanCofanie));
    Run* r = run_.get();
    r->thread = std::thread([this, r] {
        try {
            r->undone = UndoRun(r->undoing);
        } catch (const std::exception& e) {
            r->undone.failed.push_back(e.what());
        }
        QMetaObject::invokeMethod(this, [this, r] {
            if (run_.get() == r)
                finishRun();
        }, Qt::QueuedConnection);
    });
}

void SearchCommands::showUndone(const UndoReport& report) {
    // The list shows the files given back their bytes, one row each.
    wyniki_.clear();
    for (const std::string& path : report.restored) {
        TWynik header;
        header.NazwaPliku = path;
        header.NumerLinii = -1;
        wyniki_.append(header);
    }
    model_->reset();
    const Messages& messages = host_.messages();
    page_.Postep->setValue(page_.Postep->Max());
    page_.Postep->setPath(FromUtf8(FormatMessage(
        messages.JStanCofnieto, {std::to_string(report.restored.size()), std::to_string(report.changed.size())})));
    if (report.changed.empty() && report.failed.empty())
        return;
    QStringList left;
    for (const std::string& path : report.changed)
        left << FromBytes(path);
    for (const std::string& why : report.failed)
        left << FromBytes(why);
    host_.dialogs().information(&host_.window(), QStringLiteral("Kwerda"),
                                FromUtf8(messages.JCofnijPozostawione) + QStringLiteral("\n\n") + NamesForBox(left));
}

void SearchCommands::setRunning(bool running) {
    SearchPage& p = page_;
    OptionsPage& o = host_.options();
    // What would start another run, replace the list or change what the run reads.
    QWidget* controls[] = {p.Start, p.WczytajWyniki1, p.WczytajWyrazenie1, p.ZapiszWyniki1, p.EksportujWyniki1,
                           p.Katalog, p.Przegladaj, p.Podkatalogi, p.Maska, p.Wyklucz, p.PlikiIgnorowania,
                           p.PomijajUkryte, p.Wyrazenie1, p.ZamienNa1,
                           p.Zamieniaj1, p.WyrazenieRegularne1, p.IstotnaWielkoscLiter1, p.TrybWieloliniowy1,
                           p.CaleSlowa1, p.PrzeszukujPlikiTekstowe, o.IloscZnakowOtoczenia, o.StronaKodowa,
                           p.CofnijZamiane};
    for (QWidget* w : controls)
        w->setEnabled(!running);
    p.Podglad->setEnabled(!running && p.Zamieniaj1->isChecked());
}

void SearchCommands::PrzegladajClick() {
    SearchPage& p = page_;
    const QString text = p.Katalog->currentText();
    // Start in the last folder named, when it exists.
    QString start = text.section(QLatin1Char(';'), -1, -1, QString::SectionSkipEmpty);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    QString chosen = host_.dialogs().getExistingDirectory(
        &host_.window(), FromUtf8(host_.messages().JDialogWybierzKatalog), start);
    // A cancelled choice changes nothing.
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    if (!text.isEmpty() && text.endsWith(QLatin1Char(';')))
        p.Katalog->setEditText(text + chosen);
    else
        p.Katalog->setEditText(chosen);
}

void SearchCommands::ZapiszWyniki1Click() {
    if (wyniki_.empty())
        return;
    FileDialog* dialog = page_.DialogZapisywaniaWynikow;
    if (!dialog->execute(host_.dialogs(), &host_.window()))
        return;
    SaveResultsFile(Bytes(dialog->fileName()), wyniki_);
}

void SearchCommands::WczytajWyniki1Click() {
    if (run_)
        return;
    FileDialog* dialog = page_.DialogOtwieraniaWynikow;
    if (!dialog->execute(host_.dialogs(), &host_.window()))
        return;
    loadResults(dialog->fileName());
}

void SearchCommands::loadResults(const QString& fileName) {
    if (run_)
        return;
    const std::string path = Bytes(fileName);
    // Read into a list of its own: a file that cannot be read leaves the list as it was.
    Wyniki loaded(ChosenCodePage(host_.options()));
    LoadResultsFile(path, loaded);
    wyniki_ = std::move(loaded);
    model_->reset();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size % off_t(kRecordSize) != 0) {
        const std::string text =
            FormatMessage(host_.messages().JWynikiNiepelne,
                          {fileName.toStdString(), std::to_string(st.st_size % off_t(kRecordSize))});
        host_.dialogs().information(&host_.window(), QStringLiteral("Kwerda"), FromUtf8(text));
    }
}

void SearchCommands::EksportujWyniki1Click() {
    if (wyniki_.empty())
        return;
    FileDialog* dialog = page_.DialogEksportuWynikow;
    if (!dialog->execute(host_.dialogs(), &host_.window()))
        return;
    const OptionsPage& o = host_.options();
    const Messages& messages = host_.messages();
    ExportOptions eo;
    eo.codePage = wyniki_.codePage();
    eo.separator = InCodePage(o.ZnakSeparatora->text(), eo.codePage, messages);
    eo.opening = InCodePage(o.ZnakOtwierajacy->text(), eo.codePage, messages);
    eo.closing = InCodePage(o.ZnakZamykajacy->text(), eo.codePage, messages);
    eo.colours.TloStrony = Rgb(o.TloStrony);
    eo.colours.TloNaglowka = Rgb(o.TloNaglowka);
    eo.colours.Tekst = Rgb(o.Tekst);
    eo.colours.TekstNaglowka = Rgb(o.TekstNaglowka);
    eo.colours.ZnalezionyTekst = Rgb(o.ZnalezionyTekst);
    eo.colours.KrawedzTabeli = Rgb(o.KrawedzTabeli);
    eo.colours.ParzystyRzad = Rgb(o.ParzystyRzad);
    eo.colours.NieparzystyRzad = Rgb(o.NieparzystyRzad);
    eo.messages = messages;
    const int index = dialog->filterIndex();
    const ExportFormat format = index >= 1 && index <= 5 ? static_cast<ExportFormat>(index) : ExportFormat::Csv;
    std::string text;
    ExportList(wyniki_, format, eo, text);
    WriteFileAtomically(Bytes(dialog->fileName()), text);
    if (o.OtworzPoZapisaniu->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(dialog->fileName()));
}

void SearchCommands::ZapiszWyrazenie1Click() {
    FileDialog* dialog = page_.DialogZapisywaniaUstawien;
    if (!dialog->execute(host_.dialogs(), &host_.window()))
        return;
    SearchPage& p = page_;
    const CodePage codePage = ChosenCodePage(host_.options());
    const Messages& messages = host_.messages();
    SearchSettings s;
    s.folder = Bytes(p.Katalog->currentText());
    s.mask = Bytes(p.Maska->currentText());
    s.replacement = InCodePage(p.ZamienNa1->currentText(), codePage, messages);
    s.expression = InCodePage(ExpressionText(p.Wyrazenie1), codePage, messages);
    s.subfolders = p.Podkatalogi->isChecked();
    s.replace = p.Zamieniaj1->isChecked();
    s.regular = p.WyrazenieRegularne1->isChecked();
    s.caseSensitive = p.IstotnaWielkoscLiter1->isChecked();
    s.dotAll = p.TrybWieloliniowy1->isChecked();
    s.skipBinary = p.PrzeszukujPlikiTekstowe->isChecked();
    s.wholeWords = p.CaleSlowa1->isChecked();
    s.excluded = Bytes(p.Wyklucz->currentText());
    s.ignoreFiles = p.PlikiIgnorowania->isChecked();
    s.skipHidden = p.PomijajUkryte->isChecked();
    SaveSearchSettingsFile(Bytes(dialog->fileName()), s);
}

void SearchCommands::WczytajWyrazenie1Click() {
    if (run_)
        return;
    FileDialog* dialog = page_.DialogOtwieraniaUstawien;
    if (!dialog->execute(host_.dialogs(), &host_.window()))
        return;
    loadSettings(dialog->fileName());
}

void SearchCommands::loadSettings(const QString& fileName) {
    if (run_)
        return;
    SearchPage& p = page_;
    const CodePage codePage = ChosenCodePage(host_.options());
    // A file that cannot be read is reported and changes nothing (a path named on the
    // command line, or a file gone since the dialog listed it).
    SearchSettings s;
    std::string error;
    if (!LoadSearchSettingsFile(Bytes(fileName), s, &error))
        throw std::runtime_error(error);
    p.Katalog->setEditText(FromBytes(s.folder));
    p.Maska->setEditText(FromBytes(s.mask));
    p.ZamienNa1->setEditText(FromCodePage(s.replacement, codePage));
    SetExpressionText(p.Wyrazenie1, FromCodePage(s.expression, codePage));
    p.Podkatalogi->setChecked(s.subfolders);
    p.Zamieniaj1->setChecked(s.replace);
    p.WyrazenieRegularne1->setChecked(s.regular);
    p.IstotnaWielkoscLiter1->setChecked(s.caseSensitive);
    p.TrybWieloliniowy1->setChecked(s.dotAll);
    p.PrzeszukujPlikiTekstowe->setChecked(s.skipBinary);
    p.CaleSlowa1->setChecked(s.wholeWords);
    p.Wyklucz->setEditText(FromBytes(s.excluded));
    p.PlikiIgnorowania->setChecked(s.ignoreFiles);
    p.PomijajUkryte->setChecked(s.skipHidden);
    IstotnaWielkoscLiter1Click();
    p.WyrazenieRegularne1Click();
    TrybWieloliniowy1Click();
}

void SearchCommands::WynikiWyszukiwaniaDblClick() {
    const QModelIndex current = page_.WynikiWyszukiwania->currentIndex();
    if (wyniki_.empty() || !current.isValid())
        return;
    const TWynik w = wyniki_[static_cast<size_t>(current.row())];
    const std::string path(w.NazwaPliku);
    host_.showResult(path, w.isFileHeader(), w.Pozycja, w.Dlugosc);
}

void SearchCommands::DolnyPanel1DblClick() {
    host_.dialogs().information(&host_.window(), QStringLiteral("Easter Egg :)"),
                                QStringLiteral("Szukałem słowa w stu plikach,\n"
                                               "w katalogach i podkatalogach,\n"
                                               "w kodzie, w listach, w notatkach,\n"
                                               "w zapomnianych gdzieś załącznikach.\n"
                                               "Kwerda znalazła je w mig,\n"
                                               "a ja wciąż szukam, gdzie leży\n"
                                               "ten jeden kubek z kawą."));
}

bool SearchCommands::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: the page may already be going when the window closes.
    if (watched == bottomPanel_ && event->type() == QEvent::MouseButtonDblClick) {
        host_.run([this] { DolnyPanel1DblClick(); });
        return true;
    }
    if (watched == progressBar_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !leftOutTexts_.isEmpty()) {
        host_.run([this] { PostepClick(); });
        return true;
    }
    if (watched == resultsList_ && event->type() == QEvent::KeyPress) {
        TQeNoFocusListBox* list = page_.WynikiWyszukiwania;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
        const bool menu = (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                          (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
        if (enter && list->currentIndex().isValid()) {
            host_.run([this] { WynikiWyszukiwaniaDblClick(); });
            return true;
        }
        if (menu) {
            const QModelIndex current = list->currentIndex();
            const QRect row = list->visualRect(current);
            const QPoint at = row.isValid() && list->viewport()->rect().intersects(row)
                                  ? QPoint(row.left() + 20, row.bottom())
                                  : QPoint(0, 0);
            showContextMenu(current, list->viewport()->mapToGlobal(at));
            return true;
        }
    }
    // The menu key was handled as a key above; the context-menu event some platforms
    // send after it would open the menu a second time.
    if (watched == resultsList_ && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return true;
    return QObject::eventFilter(watched, event);
}

void SearchCommands::showLeftOut(const QStringList& texts) {
    leftOutTexts_ = texts;
    TQePathProgressBar* bar = page_.Postep;
    if (texts.isEmpty()) {
        bar->unsetCursor();
        bar->setToolTip(QString());
        if (leftOutDialog_)
            leftOutDialog_->close();
        return;
    }
    // The bar offers the list: a hand over it, and the first lines as its hint (which
    // assistive technology reads as its description).
    bar->setCursor(Qt::PointingHandCursor);
    bar->setToolTip(FromUtf8(host_.messages().JPominieteKliknij) + QStringLiteral(":\n\n") + NamesForBox(texts));
    if (leftOutDialog_ && leftOutDialog_->isVisible())
        PostepClick();
}

void SearchCommands::PostepClick() {
    if (leftOutTexts_.isEmpty())
        return;
    // One small window of its own, not modal: the list can stay open beside the results.
    if (!leftOutDialog_) {
        leftOutDialog_ = new QDialog(&host_.window());
        leftOutDialog_->setObjectName(QStringLiteral("Pominiete"));
        auto* text = new QPlainTextEdit(leftOutDialog_);
        text->setObjectName(QStringLiteral("ListaPominietych"));
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, leftOutDialog_);
        connect(buttons, &QDialogButtonBox::rejected, leftOutDialog_, &QDialog::reject);
        auto* layout = new QVBoxLayout(leftOutDialog_);
        layout->addWidget(text);
        layout->addWidget(buttons);
        leftOutDialog_->resize(640, 300);
    }
    leftOutDialog_->setWindowTitle(FromUtf8(host_.messages().JPominieteTytul));
    auto* text = leftOutDialog_->findChild<QPlainTextEdit*>(QStringLiteral("ListaPominietych"));
    text->setPlainText(leftOutTexts_.join(QLatin1Char('\n')));
    leftOutDialog_->show();
    leftOutDialog_->raise();
    leftOutDialog_->activateWindow();
}

int SearchCommands::widestLineInView() const {
    const TQeNoFocusListBox* list = page_.WynikiWyszukiwania;
    const int rows = model_->rowCount();
    if (rows == 0)
        return 0;
    const QModelIndex first = list->indexAt(QPoint(0, 0));
    const QModelIndex last = list->indexAt(QPoint(0, list->viewport()->height() - 1));
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : rows - 1;
    int widest = 0;
    for (int i = from; i <= to && i < rows; ++i)
        widest = std::max(widest, int(wyniki_[size_t(i)].NumerLinii));
    return widest;
}

void SearchCommands::showContextMenu(const QModelIndex& index, const QPoint& globalAt) {
    TQeNoFocusListBox* list = page_.WynikiWyszukiwania;
    if (!index.isValid())
        return;
    list->setCurrentIndex(index);
    const ResultRow row = index.data(ResultsModel::RowRole).value<ResultRow>();
    const QString rowText = index.data(Qt::DisplayRole).toString();
    const Messages& m = host_.messages();
    QMenu menu(list);
    menu.setObjectName(QStringLiteral("MenuWynikow"));
    // First and active: what a double-click does, so the menu key and Enter open a row.
    QAction* showResult = menu.addAction(FromUtf8(m.JMenuPokazWynik));
    showResult->setObjectName(QStringLiteral("MenuPokazWynik"));
    menu.setDefaultAction(showResult);
    menu.setActiveAction(showResult);
    QAction* openFile = menu.addAction(FromUtf8(m.JMenuOtworzPlik));
    openFile->setObjectName(QStringLiteral("MenuOtworzPlik"));
    QAction* openFolder = menu.addAction(FromUtf8(m.JMenuOtworzKatalog));
    openFolder->setObjectName(QStringLiteral("MenuOtworzKatalog"));
    menu.addSeparator();
    QAction* copyPath = menu.addAction(FromUtf8(m.JMenuKopiujSciezke));
    copyPath->setObjectName(QStringLiteral("MenuKopiujSciezke"));
    QAction* copyRow = menu.addAction(FromUtf8(m.JMenuKopiujWiersz));
    copyRow->setObjectName(QStringLiteral("MenuKopiujWiersz"));
    QAction* chosen = menu.exec(globalAt, showResult);
    if (chosen == showResult)
        host_.run([this] { WynikiWyszukiwaniaDblClick(); });
    else if (chosen == openFile)
        QDesktopServices::openUrl(QUrl::fromLocalFile(row.path));
    else if (chosen == openFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(row.path).absolutePath()));
    else if (chosen == copyPath)
        QApplication::clipboard()->setText(row.path);
    else if (chosen == copyRow)
        QApplication::clipboard()->setText(rowText);
}

} // namespace kwerda
