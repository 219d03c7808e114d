// aacrdr to-adts: the same audio as an ADTS stream.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "reader.h"

namespace cli {

namespace {

// The output file, removed again unless the conversion finishes.
class Output {
  public:
    explicit Output(std::string path) : path_(std::move(path)) {}
    // Copying is barred because two objects holding one FILE would close it twice and remove the
    // same path.
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // A file_ still set here means Finish was not reached, so the partial file is closed first,
    // since some systems refuse to remove an open one, and then deleted. Standard output is not
    // owned and stays open. After a failed Open file_ is null, and whatever stands at the path is
    // left alone.
    ~Output() {
        if (file_ != nullptr && file_ != stdout) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }
    bool Open() {
        if (path_ == "-") {
            BinaryStdout();
            file_ = stdout;
            return true;
        }
        // Opening for writing empties an existing file at once.
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) {
            ReportError(path_, "cannot be written");
        }
        return file_ != nullptr;
    }
    bool Write(const uint8_t *data, std::size_t size) {
        // A size of zero counts as success without touching the file, so an empty prefix needs no
        // special case in the caller.
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
            ReportError(path_, "write failed");
            return false;
        }
        return true;
    }
    bool Finish() {
        // Buffered bytes may reach the disk only at this flush or close, so its result decides
        // success just as much as the earlier writes do.
        const bool ok = (file_ == stdout ? std::fflush(file_) : std::fclose(file_)) == 0;
        // Cleared on success and failure alike: fclose ends the stream either way, and the
        // destructor would otherwise close it again and delete a finished file.
        file_ = nullptr;
        if (!ok) {
            ReportError(path_, "write failed");
            std::remove(path_.c_str());
        }
        return ok;
    }

  private:
    std::string path_;
    FILE *file_ = nullptr;
};

// Why `config` cannot be carried in ADTS headers, for a refusal `refusal`.
std::string RefusalReason(const uint8_t *config, uint32_t configLen, uint32_t refusal) {
    // Zeroed so that the numbers printed below are defined even if parsing fills none of them in.
    AacRdrAudioConfig facts{};
    facts.structSize = sizeof facts;
    AacRdrParseAudioConfig(config, configLen, &facts);  // the numbers the reason names
    switch (refusal) {
        case AACRDR_ADTS_OBJECT_TYPE:
            return "audio object type " + std::to_string(facts.objectType) + " has no ADTS profile";
        case AACRDR_ADTS_FRAME_960:
            return "960-sample frames cannot be signalled in an ADTS header";
        case AACRDR_ADTS_RATE:
            return "the sampling rate " + std::to_string(facts.sampleRate) +
                   " Hz has no ADTS sampling index";
        case AACRDR_ADTS_CHANNELS:
            return "channel configuration " + std::to_string(facts.channelConfig) +
                   " cannot be signalled in an ADTS header";
        default:
            return "the decoder configuration cannot be read";
    }
}

bool PlanRebuild(const std::string &path, const Reader &reader, AacRdrAdtsFraming *plan) {
    AacRdrStreamInfo info;
    if (AacRdrGetStreamInfo(reader.get(), &info) != AACRDR_OK || info.configLen == 0) {
        // The library makes a configuration for every stream but an ADIF header with more
        // than one program, whose layout no single program_config_element describes.
        ReportError(path,
                    "cannot be carried in ADTS: the channel layout needs a "
                    "program_config_element in every frame (no single decoder configuration "
                    "describes the stream)");
        return false;
    }
    // The refusal field is read only after the call has failed, to choose the wording of the
    // report.
    plan->structSize = sizeof *plan;
    if (AacRdrAdtsFramingFor(info.config, info.configLen, plan) != AACRDR_OK) {
        ReportError(path, "cannot be carried in ADTS: " +
                              RefusalReason(info.config, info.configLen, plan->refusal));
        return false;
    }
    return true;
}

// True when `frame` (`size` bytes) is one whole ADTS frame: its header's frame length is
// `size`.
bool IsWholeAdtsFrame(const uint8_t *frame, uint32_t size) {
    // With a 400-byte buffer, a header that gives 400 passes and one that gives 380 fails. Copying
    // the latter would leave 20 stray bytes before the next header.
    AacRdrAdtsHeader h{};
    h.structSize = sizeof h;
    return AacRdrParseAdtsHeader(frame, size, &h) == AACRDR_OK && h.frameLength == size;
}

}  // namespace

int RunToAdts(const ParsedArgs &args) {
    const std::string &path = args.operands[0];
    if (!args.Has("--output")) {
        std::fprintf(stderr, "aacrdr to-adts: -o OUT is required\n");
        return kExitUsage;
    }
    Reader reader;
    if (!reader.Open(path, kWholeFile)) {
        return kExitFail;
    }
    // ADTS input already has its headers, so its frames are copied unchanged and the plan stays
    // unused.
    const bool copy = reader.format() == AAC_FORMAT_ADTS;
    AacRdrAdtsFraming plan{};
    if (!copy && !PlanRebuild(path, reader, &plan)) {
        return kExitFail;
    }
    // Created only once the input is open and any plan has succeeded, so a refused conversion
    // never empties an existing output file.
    Output out(args.values.at("--output"));
    if (!out.Open()) {
        return kExitFail;
    }
    std::vector<uint8_t> frame(gKoAacRdrGetMaxSampleSize());
    uint32_t written = 0;
    // The callback returns false after an error it has reported, and true both for a frame written
    // and for a damaged one left out.
    const bool whole = ForEachFrame(
        reader, path, 1, UINT32_MAX, "; left out", &frame, [&](uint32_t n, uint32_t size) {
            if (copy) {
                if (!IsWholeAdtsFrame(frame.data(), size)) {
                    Warn(path, "frame " + std::to_string(n) + " is damaged; left out");
                    return true;
                }
                if (!out.Write(frame.data(), size)) {
                    return false;
                }
                ++written;
                return true;
            }
            // Only the first frame carries the program_config_element.
            uint8_t prefix[AACRDR_MAX_ADTS_PREFIX];
            uint32_t prefixBytes = 0;
            // Testing the count written, not the frame number, puts the element on the first frame
            // that really goes out, even if earlier ones were skipped.
            if (AacRdrWriteAdtsPrefix(&plan, frame.data(), size, written == 0, prefix,
                                      sizeof prefix, &prefixBytes) != AACRDR_OK) {
                // The ADTS length field has 13 bits and counts the header too, so a frame ends at
                // 8191 bytes: a 7-byte header leaves 8184 for audio.
                ReportError(path, "frame " + std::to_string(n) + " (" + std::to_string(size) +
                                      " bytes) is too long for an ADTS frame");
                return false;
            }
            if (!out.Write(prefix, prefixBytes) || !out.Write(frame.data(), size)) {
                return false;
            }
            ++written;
            return true;
        });
    // Returning without Finish leaves the removal of a partly written file to the destructor of
    // out.
    if (!whole) {
        return kExitFail;
    }
    // Only a warning: Finish still runs, so the result is an empty output and a successful exit
    // status.
    if (written == 0) {
        Warn(path, "no frames to write");
    }
    return out.Finish() ? kExitOk : kExitFail;
}

}  // namespace cli
