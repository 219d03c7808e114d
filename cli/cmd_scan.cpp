// aacrdr scan: what `info` finds, for every AAC file under the paths given, read on several
// threads at once.
//
// A walker thread lists the files one at a time (nothing is listed ahead beyond a short
// queue), worker threads each open one file with a reader of its own and turn it into its
// output line, and the main thread writes the lines in the order the walk found the files.
// A worker takes a file only while it is fewer than kWindowPerJob * jobs places ahead of the
// next line to write, so the lines waiting to be written stay bounded however many files
// there are, and however slow one of them is.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "info.h"
#include "output.h"
#include "report.h"
#include "text.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMaxJobs = 1024;
constexpr std::size_t kWindowPerJob = 8;
// How often the progress line is redrawn.
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// A file the walk found, or a folder it could not read (`walkError` set).
struct Item {
    uint64_t index = 0;
    std::string path;
    std::string walkError;
    bool named = false;  // named on the command line, not found in a folder
};

// One file's output line and what the summary counts of it.
struct Outcome {
    std::string line;
    bool read = false;
    double seconds = 0;  // the audio's duration, when it is known
};

bool HasScanExtension(const fs::path &path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == ".aac" || ext == ".adts" || ext == ".adif" || ext == ".raw";
}

// Lists the files to scan, one at a time: each operand that is not a folder as it is, and the
// files with a scanned extension inside each folder operand, depth first, each folder's
// entries in the byte order of their names (as `LC_ALL=C ls` lists them), so that two scans
// of one tree compare line for line whatever the system's listing order. Symbolic links to
// folders inside a walk are not followed (no loops); links to files are taken like files. A
// folder's names are held while it is walked.
class Walk {
  public:
    explicit Walk(const std::vector<std::string> &operands) : operands_(operands) {}

    // The next file or walk error; false when the walk is over.
    bool Next(Item *item) {
        for (;;) {
            if (!folders_.empty()) {
                if (NextInFolder(item)) {
                    return true;
                }
                continue;
            }
            if (next_ >= operands_.size()) {
                return false;
            }
            const std::string &operand = operands_[next_++];
            std::error_code ec;
            if (fs::is_directory(fs::status(operand, ec))) {
                if (Enter(operand, item)) {
                    return true;
                }
                continue;
            }
            *item = Item{0, operand, "", true};
            return true;
        }
    }

  private:
    struct Folder {
        fs::path path;
        std::vector<fs::directory_entry> entries;  // in name order
        std::size_t next = 0;
    };

    // Reads a folder's entries to walk them; false when it was read, true with a walk error
    // when it could not be.
    bool Enter(const fs::path &path, Item *item) {
        Folder folder{path, {}, 0};
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            folder.entries.push_back(*it);
        }
        if (ec) {
            *item = Item{0, path.string(), "folder cannot be read: " + ec.message()};
            return true;
        }
        std::sort(folder.entries.begin(), folder.entries.end(),
                  [](const fs::directory_entry &a, const fs::directory_entry &b) {
                      return a.path().filename().native() < b.path().filename().native();
                  });
        folders_.push_back(std::move(folder));
        return false;
    }

    // Steps the innermost open folder; false when it had nothing to give this time.
    bool NextInFolder(Item *item) {
        Folder &folder = folders_.back();
        if (folder.next == folder.entries.size()) {
            folders_.pop_back();
            return false;
        }
        const fs::directory_entry entry = folder.entries[folder.next++];
        std::error_code ec;
        const fs::file_status own = entry.symlink_status(ec);
        if (fs::is_directory(own)) {
            return Enter(entry.path(), item);
        }
        if (fs::is_symlink(own) && fs::is_directory(entry.status(ec))) {
            return false;
        }
        if (!HasScanExtension(entry.path())) {
            return false;
        }
        *item = Item{0, entry.path().string(), ""};
        return true;
    }

    const std::vector<std::string> &operands_;
    std::size_t next_ = 0;
    std::vector<Folder> folders_;  // the folders being walked, innermost last
};

// H:MM:SS.mmm
std::string Clocktime(double seconds) {
    const uint64_t ms = uint64_t(seconds * 1000 + 0.5);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%llu:%02u:%02u.%03u",
                  static_cast<unsigned long long>(ms / 3600000), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000));
    return buf;
}

// One JSON line: an object with the path first, then what `members` writes.
template <typename Members>
std::string JsonObjectLine(const std::string &path, Members members) {
    JsonWriter json;
    json.BeginObject();
    json.Key("path");
    json.StringBytes(path);  // bytes that are not UTF-8 as \\udcNN
    members(json);
    json.EndObject();
    return JsonOneLine(json.Text()) + "\n";
}

// info's object with the path in front.
std::string JsonLine(const std::string &path, const InfoReport &report) {
    return JsonObjectLine(path, [&](JsonWriter &json) { WriteInfoMembers(json, report); });
}

std::string JsonError(const std::string &path, int32_t rc, const std::string &reason) {
    return JsonObjectLine(path, [&](JsonWriter &json) {
        json.Key("error");
        json.String(ResultName(rc));
        json.Key("reason");
        json.String(reason);
    });
}

// The table: fixed-width columns, then the path, which alone has no width to keep.
std::string TableRow(const std::string &format, const std::string &rate,
                     const std::string &channels, const std::string &frames,
                     const std::string &duration, const std::string &tags, const std::string &parts,
                     const std::string &path) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-6s %6s %3s %8s %12s  %-8s %5s  ", format.c_str(),
                  rate.c_str(), channels.c_str(), frames.c_str(), duration.c_str(), tags.c_str(),
                  parts.c_str());
    return buf + path + "\n";
}

std::string TableHeader() {
    return TableRow("FORMAT", "RATE", "CH", "FRAMES", "DURATION", "TAGS", "PARTS", "PATH");
}

std::string Cell(const std::optional<uint32_t> &v) {
    return v ? std::to_string(*v) : "-";
}

// The TAGS column: the ID3 tags found, "v2.3+v1" and the like.
std::string TagsCell(const AacRdrTagSummary &summary) {
    std::string tags;
    if (summary.id3v2Version != 0) {
        tags = "v2." + std::to_string(summary.id3v2Version);
    }
    if (summary.id3v1Bytes != 0) {
        tags += tags.empty() ? "v1" : "+v1";
    }
    return tags.empty() ? "-" : tags;
}

std::string TableLine(const std::string &path, const InfoReport &r) {
    const std::optional<double> seconds = ExactSeconds(r);
    // The rate and channels are the first part's; PARTS counts the formats the stream has.
    return TableRow(FormatName(r.format), Cell(r.sampleRate), Cell(r.channels), Cell(r.frameCount),
                    seconds ? Clocktime(*seconds) : "-", TagsCell(r.tagSummary),
                    r.parts.empty() ? "-" : std::to_string(r.parts.size()),
                    EscapeForTerminal(path));
}

std::string TableError(const std::string &path, int32_t rc, const std::string &reason) {
    return TableRow("-", "-", "-", "-", "-", "-", "-",
                    EscapeForTerminal(path) + ": " + reason + " (" + ResultName(rc) + ")");
}

struct Settings {
    bool json = false;
    uint64_t scanLimit = kWholeFile;
};

Outcome ScanOne(const Item &item, const Settings &settings) {
    Outcome outcome;
    auto refuse = [&](int32_t rc, const std::string &reason) {
        outcome.line =
            settings.json ? JsonError(item.path, rc, reason) : TableError(item.path, rc, reason);
    };
    if (!item.walkError.empty()) {
        refuse(AACRDR_ERR_OPEN, item.walkError);
        return outcome;
    }
    // A FIFO or a device found in a folder could block the open or never end: only regular
    // files found there go to the reader. One named on the command line is read like a file.
    std::error_code ec;
    const fs::file_status status = fs::status(item.path, ec);
    if (!item.named && !ec && fs::exists(status) && !fs::is_regular_file(status)) {
        refuse(AACRDR_ERR_OPEN, "not a regular file");
        return outcome;
    }
    InfoReport report;
    OpenFailure failure;
    if (!Collect(item.path, settings.scanLimit, &report, &failure)) {
        refuse(failure.rc, failure.what);
        return outcome;
    }
    outcome.read = true;
    outcome.seconds = ExactSeconds(report).value_or(0);
    outcome.line = settings.json ? JsonLine(item.path, report) : TableLine(item.path, report);
    return outcome;
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// What the threads share, under one lock.
class Scan {
  public:
    Scan(const std::vector<std::string> &operands, const Settings &settings, uint32_t jobs)
        : operands_(operands),
          settings_(settings),
          window_(kWindowPerJob * jobs),
          slots_(window_) {}

    // Walks and lists the files; runs on its own thread.
    void RunWalker() {
        Walk walk(operands_);
        Item item;
        for (;;) {
            const bool more = walk.Next(&item);
            std::unique_lock<std::mutex> lock(mutex_);
            if (!more || stop_) {
                walkDone_ = true;
                changed_.notify_all();
                return;
            }
            roomInQueue_.wait(lock, [&] { return queue_.size() < window_ || stop_; });
            if (stop_) {
                walkDone_ = true;
                return;
            }
            item.index = found_++;
            queue_.push_back(std::move(item));
            changed_.notify_all();
        }
    }

    // Reads files until there are none left; runs on each worker thread.
    void RunWorker() {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return stop_ ||
                           (!queue_.empty() && queue_.front().index < written_ + window_) ||
                           (walkDone_ && queue_.empty());
                });
                if (stop_ || queue_.empty()) {
                    return;
                }
                item = std::move(queue_.front());
                queue_.pop_front();
                roomInQueue_.notify_one();
            }
            Outcome outcome = ScanOne(item, settings_);
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[item.index % window_] = std::move(outcome);
            changed_.notify_all();
        }
    }

    // Writes the lines in order, with the progress line when standard error is a terminal;
    // runs on the main thread. Returns the exit status.
    int RunWriter() {
        const Clock::time_point start = Clock::now();
        const bool progress = StderrIsTerminal();
        Clock::time_point drawn = start - kProgressEvery;  // drawn at once, then now and then
        bool writeFailed = false;
        uint64_t read = 0, refused = 0;
        double seconds = 0;
        if (!settings_.json && !Write(TableHeader())) {
            writeFailed = true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        while (!writeFailed) {
            Outcome *next = &slots_[written_ % window_];
            if (next->line.empty()) {
                if (walkDone_ && written_ == found_) {
                    break;
                }
                changed_.wait_for(lock, kProgressEvery);
            }
            if (!next->line.empty()) {
                Outcome outcome = std::move(*next);
                *next = Outcome{};
                lock.unlock();
                if (progressWidth_ != 0) {
                    ClearProgress();
                }
                writeFailed = !Write(outcome.line);
                (outcome.read ? read : refused) += 1;
                seconds += outcome.seconds;
                lock.lock();
                ++written_;
                changed_.notify_all();
            }
            const Clock::time_point now = Clock::now();
            if (progress && now - drawn >= kProgressEvery) {
                drawn = now;
                const uint64_t done = written_, found = found_;
                const bool walkDone = walkDone_;
                lock.unlock();
                DrawProgress(done, found, walkDone, now - start);
                lock.lock();
            }
        }
        stop_ = true;
        changed_.notify_all();
        roomInQueue_.notify_all();
        lock.unlock();
        if (progressWidth_ != 0) {
            ClearProgress();
        }
        if (writeFailed || std::fflush(stdout) != 0) {
            ReportError("standard output", "write failed");
            return kExitFail;
        }
        const double taken = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr,
                     "aacrdr scan: files read: %llu, refused: %llu, audio: %s, time: %.2f s\n",
                     static_cast<unsigned long long>(read),
                     static_cast<unsigned long long>(refused), Clocktime(seconds).c_str(), taken);
        return refused == 0 ? kExitOk : kExitFail;
    }

  private:
    static bool Write(const std::string &line) {
        return std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    }

    // "done/found files, rate files/s, time left"; found is followed by "+" while the walk
    // goes on.
    void DrawProgress(uint64_t done, uint64_t found, bool walkDone, Clock::duration elapsed) {
        const double secs = std::chrono::duration<double>(elapsed).count();
        const double rate = secs > 0 ? double(done) / secs : 0;
        char left[48] = "counting";
        if (walkDone && rate > 0) {
            const uint64_t s = uint64_t(double(found - done) / rate + 0.5);
            std::snprintf(left, sizeof left, "%llu:%02u:%02u left",
                          static_cast<unsigned long long>(s / 3600), unsigned(s / 60 % 60),
                          unsigned(s % 60));
        }
        char text[160];
        const int n =
            std::snprintf(text, sizeof text, "%llu/%llu%s files, %.0f files/s, %s",
                          static_cast<unsigned long long>(done),
                          static_cast<unsigned long long>(found), walkDone ? "" : "+", rate, left);
        const std::size_t width = n > 0 ? std::size_t(n) : 0;
        // Spaces cover what is left of a longer line drawn before.
        std::fprintf(stderr, "\r%s%*s", text, int(std::max(width, progressWidth_) - width), "");
        std::fflush(stderr);
        progressWidth_ = width;
    }

    void ClearProgress() {
        std::fprintf(stderr, "\r%*s\r", int(progressWidth_), "");
        std::fflush(stderr);
        progressWidth_ = 0;
    }

    const std::vector<std::string> &operands_;
    const Settings settings_;
    const std::size_t window_;

    std::mutex mutex_;
    std::condition_variable changed_;      // an item queued, a line done or written, the end
    std::condition_variable roomInQueue_;  // the walker may queue another item
    std::deque<Item> queue_;               // found and not yet taken, in walk order
    std::vector<Outcome> slots_;           // lines done, by index modulo the window
    uint64_t found_ = 0;
    uint64_t written_ = 0;
    bool walkDone_ = false;
    bool stop_ = false;

    std::size_t progressWidth_ = 0;  // the width of the progress line on the terminal
};

}  // namespace

int RunScan(const ParsedArgs &args) {
    Settings settings;
    settings.json = args.Has("--json");
    if (!ScanLimitOption(args, "scan", &settings.scanLimit)) {
        return kExitUsage;
    }
    uint32_t jobs = std::max(1u, std::thread::hardware_concurrency());
    if (args.Has("--jobs") &&
        (!ParseUint32(args.values.at("--jobs"), &jobs) || jobs == 0 || jobs > kMaxJobs)) {
        std::fprintf(stderr, "aacrdr scan: --jobs wants a thread count (1 to %u)\n", kMaxJobs);
        return kExitUsage;
    }
    if (settings.json) {
        BinaryStdout();  // JSON lines end in a line feed, as info's object does
    }
    Scan scan(args.operands, settings, jobs);
    std::vector<std::thread> threads;
    threads.emplace_back([&scan] { scan.RunWalker(); });
    for (uint32_t i = 0; i < jobs; ++i) {
        threads.emplace_back([&scan] { scan.RunWorker(); });
    }
    const int status = scan.RunWriter();
    for (std::thread &thread : threads) {
        thread.join();
    }
    return status;
}

}  // namespace cli
