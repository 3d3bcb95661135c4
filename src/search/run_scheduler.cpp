// The scheduler of a run: which thread searches which file, in what order what was found
// is told, and what a folder met again takes from the first reading of it.
#include "search/run_parts.h"

#include "platform/sha256.h"
#include "search/file_searcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kwerda {

namespace {

// A folder held open while its files are searched, so that they are opened by name in it
// (AT_FDCWD, and then their paths, when it cannot be opened). It is opened when the first
// file is: a folder whose files are all taken from an earlier one, or that has none,
// costs nothing.
class OpenFolder {
public:
    explicit OpenFolder(const std::string& path) : path_(path) {}
    ~OpenFolder() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() {
        if (fd_ == kNotOpened) fd_ = open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return fd_ >= 0 ? fd_ : AT_FDCWD;
    }

private:
    static constexpr int kNotOpened = -2;
    const std::string& path_;
    int fd_ = kNotOpened;
};

// Searches path, a file of the folder folderFd (or AT_FDCWD), into found.
void SearchInto(FileSearcher& searcher, const std::string& path, int folderFd, const EventNeeds& needs,
                FileFindings& found) {
    try {
        found.error = searcher.SzukajWPliku(
            path, [&found, &needs](const FoundMatch& m) { found.add(m, needs); }, folderFd);
        if (found.error == FileSearcher::kGaveUp) found.reason = searcher.reason();
    } catch (const std::exception& e) {
        // Nothing is written on a searching thread: what fails here is memory.
        found.error = FileSearcher::kGaveUp;
        found.reason = e.what();
    }
    if (!found.matches.empty()) found.stamp = searcher.stamp();
}

// Tells what a file gave, as searching it here would.
void Report(const std::string& path, const FileFindings& found, Reporter& rep) {
    std::string_view pool(found.pool);
    size_t at = 0;
    FoundMatch m;
    m.path = path;
    for (size_t i = 0; i < found.matches.size(); ++i) {
        const FileFindings::Match& f = found.matches[i];
        m.textOffset = f.textOffset;
        m.textLength = f.textLength;
        m.line = f.line;
        m.before = pool.substr(at, f.before);
        m.found = pool.substr(at + f.before, f.found);
        m.after = pool.substr(at + f.before + f.found, f.after);
        at += f.before + f.found + f.after;
        if (i < found.places.size()) {
            const FileFindings::Place& p = found.places[i];
            m.fileOffset = p.fileOffset;
            m.fileLength = p.fileLength;
            m.lineStart = p.lineStart;
            m.lineEnd = p.lineEnd;
            m.bytes = std::string_view(found.lines).substr(p.at, p.size);
            m.bytesAt = p.bytesAt;
        }
        rep.match(path, found.stamp, m);
    }
    rep.endFile(path);
    if (found.error) rep.fileFails(path, found.error > 0 ? found.error : 0, found.reason);
}

} // namespace

// A folder the walk meets again (FolderFiles::sameAs) holds the very files of the first:
// a run that only searches takes what each of them gave from here instead of reading it
// again. What a file gave is kept until every later folder has taken it, up to kLimit
// bytes in all; beyond that, and for a file not searched yet (threads run ahead), the
// later folder searches the file itself.
class SameFolderFindings {
public:
    SameFolderFindings(const std::vector<FolderFiles>& folders, bool used) : folders_(folders), used_(used) {}

    // The folder whose files a file of folder at may be taken from, or -1.
    long source(size_t at) const { return used_ ? folders_[at].sameAs : -1; }
    // Whether what the files of folder at give is kept for a later folder.
    bool keeps(size_t at) const { return used_ && folders_[at].copies > 0; }

    // Keeps what the file name of folder at gave, when a later folder is that folder.
    void keep(size_t at, std::string_view name, const FileFindings& found) {
        if (!keeps(at)) return;
        const size_t size = found.bytes() + name.size() + sizeof(Entry);
        std::lock_guard lock(m_);
        if (bytes_ + size > kLimit) return;
        auto [it, added] = kept_.try_emplace(Key(at, name), Entry{found, folders_[at].copies});
        if (added) bytes_ += size;
    }

    // What the file name of folder from gave, into found; false when it is not kept.
    bool take(long from, std::string_view name, FileFindings& found) {
        std::lock_guard lock(m_);
        auto it = kept_.find(Key(static_cast<size_t>(from), name));
        if (it == kept_.end()) return false;
        if (--it->second.left > 0) {
            found = it->second.found;
        } else {
            bytes_ -= it->second.found.bytes() + name.size() + sizeof(Entry);
            found = std::move(it->second.found);
            kept_.erase(it);
        }
        return true;
    }

private:
    struct Entry {
        FileFindings found;
        unsigned left; // later folders yet to take it
    };
    static std::string Key(size_t at, std::string_view name) {
        std::string key = std::to_string(at);
        key.push_back('/');
        key.append(name);
        return key;
    }
    static constexpr size_t kLimit = size_t(64) << 20;
    const std::vector<FolderFiles>& folders_;
    const bool used_;
    std::mutex m_;
    std::map<std::string, Entry> kept_;
    size_t bytes_ = 0;
};

namespace {

// Searches path (a file of the folder folderFd, or AT_FDCWD) on this thread, its matches
// told as they are found.
void SearchHere(RunContext& run, FileSearcher& searcher, const std::string& path, int folderFd) {
    int err = 0;
    try {
        err = searcher.SzukajWPliku(
            path, [&](const FoundMatch& m) { run.rep.match(path, searcher.stamp(), m); }, folderFd);
    } catch (const FileChangedError& e) {
        // Someone else's newer content wins; the run goes on with the next file.
        run.rep.endFile(path);
        ReportNotWritten(run.events, run.notWritten, path, e);
        return;
    }
    run.rep.endFile(path);
    if (err == FileSearcher::kGaveUp)
        run.rep.fileFails(path, 0, searcher.reason());
    else if (err)
        run.rep.fileFails(path, err, {});
}

bool SequentialFolders(RunContext& run, FileSearcher& searcher) {
    FileFindings found;
    const EventNeeds& needs = run.rep.needs();
    for (size_t at = 0; at < run.folders.size(); ++at) {
        const FolderFiles& folder = run.folders[at];
        if (Stopped(run.cancel)) return true;
        run.rep.folder(folder.path);
        bool cancelled = false;
        std::string path;
        const long source = run.same->source(at);
        OpenFolder open(folder.path);
        ForEachFileName(folder.names, [&](std::string_view name) {
            if (cancelled || (cancelled = Stopped(run.cancel))) return;
            path.assign(folder.path).append(name);
            if (source >= 0 && run.same->take(source, name, found)) {
                Report(path, found, run.rep);
            } else if (run.same->keeps(at)) {
                found = FileFindings();
                SearchInto(searcher, path, open.fd(), needs, found);
                Report(path, found, run.rep);
                run.same->keep(at, name, found);
            } else {
                SearchHere(run, searcher, path, open.fd());
            }
        });
        if (cancelled) return true;
        if (folder.error) run.rep.folderFails(folder.path, folder.error);
        run.rep.folderDone(folder.path);
        if (Stopped(run.stop)) return true;
    }
    return false;
}

// Several threads search files ahead while this one hands their records to the sink in
// exactly the order a single thread would, folder by folder; Stop is still honoured
// after the folder being reported, and the work queued beyond it is dropped.
// Files go to the threads in batches of up to 32 files of one folder, so that a thread
// takes work, and wakes the reporter, once per batch rather than once per file.
class ParallelFolders {
public:
    static bool Run(RunContext& run, FileSearcher& searcher, unsigned threads) {
        ParallelFolders p(run.o, run.rep.needs(), run.expr, run.folders, *run.same);
        std::vector<std::thread> workers;
        try {
            for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&p] { p.work(); });
            workers.emplace_back([&p] { p.prefetch(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started do the work.
            if (workers.empty()) {
                p.finish();
                return SequentialFolders(run, searcher);
            }
        }
        bool stopped = false;
        try {
            stopped = p.report(run, searcher);
        } catch (...) {
            p.finish();
            for (auto& t : workers) t.join();
            throw;
        }
        p.finish();
        for (auto& t : workers) t.join();
        return stopped;
    }

private:
    struct FileJob {
        std::string_view name;
        FileFindings found;
        // In a replacing run: the file as read (its stamp even when it has no match), and
        // when it is to be rewritten, its bytes as read and as they are to be written.
        FileStamp stamp;
        bool rewrite = false;
        FileBuffer readAs;
        std::string bytes;
        std::string oldHash, newHash; // of readAs and bytes, when the observer wants them
    };
    // Consecutive files of one folder; the first and last batch of a folder carry its
    // start and its end.
    struct Batch {
        const FolderFiles* folder = nullptr;
        bool first = false, last = false;
        bool done = false;
        size_t held = 0; // bytes its results hold
        std::vector<FileJob> files;
    };
    static constexpr size_t kHeldLimit = size_t(16) << 20, kSplitBytes = size_t(1) << 20;

    ParallelFolders(const RunOptions& o, const EventNeeds& needs, const CompiledExpression& expr,
                    const std::vector<FolderFiles>& folders, SameFolderFindings& same)
        : o_(o), needs_(needs), expr_(expr), folders_(folders), same_(same) {}

    void work() {
        // The expression compiled once for the run, each worker matching with its own
        // state.
        FileSearcher searcher(o_, needs_, expr_);
        if (o_.replace) searcher.deferRewrites();
        std::string path;
        std::unique_lock lock(m_);
        for (;;) {
            // Batches already done (a folder without files) or reported are passed over.
            ++idle_;
            // Results waiting to be reported are held to about kHeldLimit bytes: beyond
            // it only the batch the reporter waits for is taken.
            cv_.wait(lock, [&] {
                while (next_ < jobs_.size() && (!jobs_[next_] || jobs_[next_]->done)) ++next_;
                return finished_ || (next_ < jobs_.size() && (held_ < kHeldLimit || next_ == reported_));
            });
            --idle_;
            if (next_ >= jobs_.size()) return;
            Batch* batch = jobs_[next_++].get();
            lock.unlock();
            const uint64_t readBefore = searcher.readNanoseconds();
            const size_t filesBefore = batch->files.size();
            const size_t folderAt = static_cast<size_t>(batch->folder - folders_.data());
            const long source = same_.source(folderAt);
            OpenFolder open(batch->folder->path);
            for (size_t i = 0; i < batch->files.size(); ++i) {
                FileJob& job = batch->files[i];
                if (source < 0 || !same_.take(source, job.name, job.found)) {
                    path.assign(batch->folder->path).append(job.name);
                    SearchInto(searcher, path, open.fd(), needs_, job.found);
                    same_.keep(folderAt, job.name, job.found);
                }
                if (o_.replace) {
                    job.stamp = searcher.readStamp();
                    job.rewrite = searcher.takeRewrite(job.readAs, job.bytes);
                    if (job.rewrite && o_.rewrites && o_.rewrites->wantsHashes()) {
                        job.oldHash = Sha256Hex(job.readAs.view());
                        job.newHash = Sha256Hex(job.bytes);
                    }
                }
                batch->held += job.found.bytes() + job.readAs.size() + job.bytes.capacity();
                // A batch whose results grow large is handed over at once; the rest of its
                // files become a batch of their own, which this thread goes on with.
                if (batch->held >= kSplitBytes && i + 1 < batch->files.size()) {
                    auto rest = std::make_unique<Batch>();
                    rest->folder = batch->folder;
                    rest->last = std::exchange(batch->last, false);
                    rest->files.assign(std::make_move_iterator(batch->files.begin() + static_cast<ptrdiff_t>(i) + 1),
                                       std::make_move_iterator(batch->files.end()));
                    batch->files.resize(i + 1);
                    Batch* next = rest.get();
                    lock.lock();
                    size_t at = reported_;
                    while (jobs_[at].get() != batch) ++at;
                    jobs_.insert(jobs_.begin() + static_cast<ptrdiff_t>(at) + 1, std::move(rest));
                    if (next_ > at) ++next_; // taken, by this thread
                    if (prefetch_ > at) ++prefetch_;
                    const bool wake = finishBatch(batch);
                    lock.unlock();
                    if (wake) doneCv_.notify_one();
                    batch = next;
                    i = static_cast<size_t>(-1);
                }
            }
            readFiles_.fetch_add(filesBefore, std::memory_order_relaxed);
            readNs_.fetch_add(searcher.readNanoseconds() - readBefore, std::memory_order_relaxed);
            lock.lock();
            if (finishBatch(batch)) {
                // Woken out of the lock, the reporter does not wait for it.
                lock.unlock();
                doneCv_.notify_one();
                lock.lock();
            }
        }
    }

    // Asks the system to read ahead the files the threads come to next, while reading
    // waits for the disk (a cold cache): the disk then has more to do at once than one
    // request per thread. While files come from memory it only looks, now and then.
    void prefetch() {
        std::vector<std::string> paths;
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait_for(lock, std::chrono::milliseconds(5));
            if (finished_) return;
            const uint64_t files = readFiles_.load(std::memory_order_relaxed);
            if (files < 64 || readNs_.load(std::memory_order_relaxed) / files < kSlowReadNs) continue;
            // A few batches ahead of the threads, never behind them.
            if (prefetch_ < next_) prefetch_ = next_;
            while (prefetch_ < jobs_.size() && prefetch_ < next_ + kPrefetchBatches && !finished_) {
                const Batch* batch = jobs_[prefetch_++].get();
                if (!batch || batch->done) continue;
                paths.clear();
                for (const FileJob& job : batch->files) paths.push_back(batch->folder->path + std::string(job.name));
                lock.unlock();
                for (const std::string& path : paths) {
                    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                    if (fd < 0) continue;
                    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
                    close(fd);
                }
                lock.lock();
                if (prefetch_ < next_) prefetch_ = next_;
            }
        }
    }

    // Marks a batch searched (the lock held); true when the reporter is to be woken. The
    // reporter, waiting for the batch at its head, is woken when that batch is done and
    // there is a run of batches to report at once, or the threads are about to run out of
    // batches to take, or results pile up: each wake takes a processor from a searching
    // thread.
    bool finishBatch(Batch* batch) {
        batch->done = true;
        held_ += batch->held;
        if (!reporterWaiting_ || reported_ >= jobs_.size() || !jobs_[reported_]->done) return false;
        size_t run = 0;
        for (size_t i = reported_; i < jobs_.size() && run < kWakeBatches && jobs_[i]->done; ++i) ++run;
        while (next_ < jobs_.size() && (!jobs_[next_] || jobs_[next_]->done)) ++next_;
        return run >= kWakeBatches || jobs_.size() - next_ < kWakeBatches || held_ >= kHeldLimit / 2;
    }

    void finish() {
        std::lock_guard lock(m_);
        finished_ = true;
        next_ = jobs_.size(); // drop what nobody has started
        cv_.notify_all();
    }

    // Queues the folders' files ahead of the workers, at most about kAhead files in
    // flight, and reports the batches in order, taking every finished one at the head
    // at once.
    bool report(RunContext& run, FileSearcher& searcher) {
        const std::vector<FolderFiles>& folders = run.folders;
        const std::atomic<bool>* cancel = run.cancel;
        // A replacing run holds the files to rewrite until they are written: fewer ahead.
        const size_t kAhead = o_.replace ? 256 : 1024;
        constexpr size_t kBatch = 32;
        // The files (device, inode) this run has rewritten: a thread that read one of
        // them ahead may have read it before its rewrite, so such a file is searched
        // again here, in its turn (a folder named twice, a link into the tree).
        std::set<std::pair<uint64_t, uint64_t>> rewritten;
        auto key = [](const FileStamp& st) { return std::make_pair(st.device, st.inode); };
        size_t nextFolder = 0;
        size_t pending = 0; // files queued, not yet reported
        std::vector<std::unique_ptr<Batch>> ready, queued;
        size_t freed = 0; // bytes of results reported since the workers were last told
        std::string path;
        for (;;) {
            if (Stopped(cancel)) return true;
            while (nextFolder < folders.size() && pending < kAhead) {
                const FolderFiles& folder = folders[nextFolder++];
                auto batch = std::make_unique<Batch>();
                batch->folder = &folder;
                batch->first = true;
                ForEachFileName(folder.names, [&](std::string_view name) {
                    if (batch->files.size() == kBatch) {
                        queued.push_back(std::move(batch));
                        batch = std::make_unique<Batch>();
                        batch->folder = &folder;
                    }
                    batch->files.emplace_back().name = name;
                    ++pending;
                });
                batch->last = true;
                queued.push_back(std::move(batch));
            }
            if (!queued.empty()) {
                for (auto& b : queued) b->done = b->files.empty();
                bool wake = false;
                {
                    std::lock_guard lock(m_);
                    for (auto& b : queued) jobs_.push_back(std::move(b));
                    wake = idle_ > 0;
                }
                if (wake) cv_.notify_all();
                queued.clear();
            }
            if (reported_ == jobs_.size() && nextFolder == folders.size()) return false;
            {
                std::unique_lock lock(m_);
                auto headReady = [&] { return reported_ < jobs_.size() && jobs_[reported_]->done; };
                if (!headReady()) {
                    reporterWaiting_ = true;
                    doneCv_.wait(lock, headReady);
                    reporterWaiting_ = false;
                }
                while (headReady()) ready.push_back(std::move(jobs_[reported_++]));
            }
            for (std::unique_ptr<Batch>& batch : ready) {
                if (Stopped(cancel)) return true;
                const FolderFiles& folder = *batch->folder;
                if (batch->first) run.rep.folder(folder.path);
                size_t passedOver = 0;
                for (FileJob& job : batch->files) {
                    --pending;
                    if (o_.replace && job.stamp.valid() && rewritten.count(key(job.stamp))) {
                        if (Stopped(cancel)) return true;
                        path.assign(folder.path).append(job.name);
                        SearchHere(run, searcher, path, AT_FDCWD);
                        if (searcher.readStamp().valid()) rewritten.insert(key(searcher.readStamp()));
                        continue;
                    }
                    if (job.found.matches.empty() && !job.found.error) {
                        ++passedOver;
                        continue;
                    }
                    if (Stopped(cancel)) return true;
                    path.assign(folder.path).append(job.name);
                    Report(path, job.found, run.rep);
                    if (job.rewrite) {
                        rewritten.insert(key(job.stamp));
                        try {
                            if (RewriteAllowed(o_.rewrites, path, job.readAs, job.bytes, job.oldHash, job.newHash))
                                searcher.rewriteBatch().add(path, job.bytes, std::move(job.readAs));
                        } catch (const FileChangedError& e) {
                            // Someone else's newer content wins; the run goes on.
                            ReportNotWritten(run.events, run.notWritten, path, e);
                        }
                    }
                }
                run.rep.passedOver(passedOver);
                const bool folderDone = batch->last;
                freed += batch->held;
                batch.reset(); // its records are out: free them
                if (folderDone) {
                    if (folder.error) run.rep.folderFails(folder.path, folder.error);
                    run.rep.folderDone(folder.path);
                    if (Stopped(run.stop)) return true;
                }
            }
            ready.clear();
            if (freed > 0) {
                bool wake = false;
                {
                    std::lock_guard lock(m_);
                    held_ -= freed;
                    wake = idle_ > 0;
                }
                freed = 0;
                if (wake) cv_.notify_all();
            }
        }
    }

    const RunOptions& o_;
    const EventNeeds needs_;
    const CompiledExpression& expr_;
    const std::vector<FolderFiles>& folders_;
    SameFolderFindings& same_;
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    std::deque<std::unique_ptr<Batch>> jobs_;
    size_t next_ = 0, reported_ = 0;
    size_t held_ = 0; // bytes the results of finished batches hold
    size_t prefetch_ = 0; // the next batch to read ahead
    // Files the threads have read, and the time reading them took.
    std::atomic<uint64_t> readFiles_{0}, readNs_{0};
    static constexpr uint64_t kSlowReadNs = 40000;
    static constexpr size_t kPrefetchBatches = 8;
    static constexpr size_t kWakeBatches = 8;
    int idle_ = 0;                 // workers waiting for a job
    bool reporterWaiting_ = false; // the reporter waits for the job at its head
    bool finished_ = false;
};

} // namespace

bool SearchFolders(RunContext& run, FileSearcher& searcher, unsigned threads) {
    // A run that only searches reads a folder met again only once; a replacing run
    // searches each file in its turn, since an earlier name of it may have been rewritten.
    SameFolderFindings same(run.folders, !run.o.replace);
    run.same = &same;
    return threads <= 1 ? SequentialFolders(run, searcher) : ParallelFolders::Run(run, searcher, threads);
}

} // namespace kwerda
