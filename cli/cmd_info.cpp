// aacrdr info: what the reader finds in a file.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "info.h"
#include "output.h"
#include "report.h"
#include "text.h"

namespace cli {

namespace {

// The name of a tag as a source of text: AACRDR_TAG_...
const char *SourceName(const AacRdrTagSummary &summary, uint8_t source) {
    switch (source) {
        case AACRDR_TAG_ID3V2:
            return "ID3v2";
        case AACRDR_TAG_APE:
            // A version of 1000 names APEv1; any other value is shown as APEv2.
            return summary.apeVersion == 1000 ? "APEv1" : "APEv2";
        case AACRDR_TAG_ID3V1:
            return "ID3v1";
        default:
            return "none";
    }
}

// The tags found, in file order: name (ID3v2 with its version) and size.
std::vector<std::pair<std::string, uint32_t>> TagsFound(const AacRdrTagSummary &s) {
    // Each tag is listed only when its version or size is nonzero. PrintText and WriteInfoMembers
    // both take their list from here, so the two reports agree. The ID3v2 version is appended to
    // the name: 3 gives "ID3v2.3".
    std::vector<std::pair<std::string, uint32_t>> found;
    if (s.id3v2Version != 0) {
        found.emplace_back("ID3v2." + std::to_string(s.id3v2Version), s.id3v2Bytes);
    }
    if (s.apeVersion != 0) {
        found.emplace_back(SourceName(s, AACRDR_TAG_APE), s.apeBytes);
    }
    if (s.lyrics3Bytes != 0) {
        found.emplace_back("Lyrics3v2", s.lyrics3Bytes);
    }
    if (s.id3v1Bytes != 0) {
        found.emplace_back("ID3v1", s.id3v1Bytes);
    }
    return found;
}

// Copies the text fields and the picture's facts into the report, each with the name of the tag it
// came from. Those names are looked up in report->tagSummary, which Collect must have filled
// beforehand. When either query fails, its part of the report simply stays empty.
void ReadTags(AacRdr *reader, InfoReport *report) {
    Id3Info info{};
    if (PopulateId3Info(reader, &info) == AACRDR_OK) {
        // The order matters: the position in this table is also the index into
        // tagSummary.textSource, so title reads entry 0, genre entry 5 and url entry 10. Moving or
        // inserting a row without matching that array would attribute texts to the wrong tags.
        const std::pair<const char *, uint16_t *> fields[] = {
            {"title", info.title},       {"artist", info.artist},
            {"album", info.album},       {"year", info.year},
            {"comment", info.comment},   {"genre", info.genre},
            {"track", info.track},       {"length", info.length},
            {"composer", info.composer}, {"origArtist", info.origArtist},
            {"url", info.url},
        };
        for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
            // A null pointer means the field is absent. It is left out of both lists, so every
            // text in `tags` has its entry in `sources`.
            if (fields[i].second != nullptr) {
                report->tags.emplace_back(fields[i].first, Utf16ToUtf8(fields[i].second));
                report->sources.emplace_back(
                    fields[i].first,
                    SourceName(report->tagSummary, report->tagSummary.textSource[i]));
            }
        }
        // The texts belong to `info`, so they are converted to UTF-8 above before being released
        // here. The callback may be null and is tested first.
        if (info.release != nullptr) {
            info.release(&info);
        }
    }
    Id3InfoExtn extn{};
    if (PopulateId3InfoExtn(reader, &extn) == AACRDR_OK) {
        AacRdrPicture parts{};
        parts.structSize = sizeof parts;
        if (extn.picture != nullptr && AacRdrParsePicture(extn.picture, &parts) == AACRDR_OK) {
            // The record goes with the release below: the report keeps copies.
            report->picture = PictureFacts{parts.mimeAsStored, parts.pictureType, parts.dataSize};
            report->sources.emplace_back(
                "picture", SourceName(report->tagSummary, report->tagSummary.pictureSource));
        }
        // Released whether or not a picture was found, since the query itself succeeded.
        if (extn.release != nullptr) {
            extn.release(&extn);
        }
    }
}

}  // namespace

// Gathers everything the reader can tell about one file into `report`. Only a failed open returns
// false; each later query that fails leaves its fields unset, and the printers show them as null
// or unknown. RunInfo passes no `failure`, which is there for callers that want the reason of a
// failed open.
bool Collect(const std::string &path, uint64_t scanLimit, InfoReport *report,
             OpenFailure *failure) {
    Reader reader;
    if (!reader.Open(path, scanLimit, failure)) {
        return false;
    }
    report->format = reader.format();
    // Has to come before ReadTags, which names the source of each text from this summary.
    AacRdrGetTagSummary(reader.get(), &report->tagSummary);

    AacRdrStreamDetails details{};
    // Set before the call so the library knows the size of the structure it is filling.
    details.structSize = sizeof details;
    if (AacRdrGetStreamDetails(reader.get(), &details) == AACRDR_OK) {
        const AacRdrStreamInfo &stream = details.info;
        report->sampleRate = stream.sampleRate;
        report->frameLength = stream.samplesPerFrame;
        report->objectType = stream.objectType;
        report->channels = stream.channels;
        report->sbr = stream.sbr != 0;
        report->ps = stream.ps != 0;
        report->headerLen = stream.headerLen;
        report->dataSize = details.dataSize;
        report->channelLayout = AacRdrChannelLayoutName(details.channelMask);
        // The scanned figures are given only when the scan at open took every frame.
        if (stream.frameCountExact) {
            report->scannedFrames = stream.scannedFrames;
            report->scannedBytes = details.scannedBytes;
        }
    }

    // The duration of a frame, the media details and the part list are asked for separately, so
    // one of them failing does not lose the others.
    uint32_t frameMs = 0;
    if (gKoAacRdrGetFrameDuration(reader.get(), &frameMs) == AACRDR_OK) {
        report->frameMs = frameMs;
    }
    AacRdrMediaDetails media{};
    if (gKoAacRdrGetMediaDetails(reader.get(), &media) == AACRDR_OK) {
        report->frameCount = media.frameCount;
        report->durationMs = media.durationMs;
    }
    uint32_t parts = 0;
    if (AacRdrGetPartCount(reader.get(), &parts) == AACRDR_OK) {
        for (uint32_t i = 0; i < parts; ++i) {
            AacRdrPart part{};
            part.structSize = sizeof part;
            // A part that cannot be had is skipped, so report->parts can be shorter than the count
            // the reader gave.
            if (AacRdrGetPart(reader.get(), i, &part) == AACRDR_OK) {
                report->parts.push_back(part);
            }
        }
    }
    ReadTags(reader.get(), report);
    return true;
}

namespace {

// Writes the key in either case, with null for a missing value, so a consumer always finds the
// member.
template <typename Number>
void JsonOptional(JsonWriter &json, const char *key, const std::optional<Number> &v) {
    json.Key(key);
    if (v) {
        json.Number(*v);
    } else {
        json.Null();
    }
}

// An exact non-template match is preferred over the template above, so booleans such as sbr and ps
// come out through Bool and not as numbers.
void JsonOptional(JsonWriter &json, const char *key, const std::optional<bool> &v) {
    json.Key(key);
    if (v) {
        json.Bool(*v);
    } else {
        json.Null();
    }
}

}  // namespace

// Works out the duration from sample counts, not from rounded milliseconds: 431 frames of 1024
// samples at 44100 Hz give 441344 / 44100, about 10.007800 s. Empty when a needed figure is
// missing or a rate is zero.
std::optional<double> ExactSeconds(const InfoReport &r) {
    if (r.parts.size() > 1) {
        // Each part's frames at its own rate.
        double seconds = 0;
        for (const AacRdrPart &part : r.parts) {
            // One part without a rate makes the whole sum unknown; leaving it out would give a
            // duration that is too short.
            if (part.sampleRate == 0) {
                return std::nullopt;
            }
            // The first factor is converted to double before multiplying, so a large frame count
            // cannot overflow 32-bit arithmetic.
            seconds += double(part.frameCount) * double(part.samplesPerFrame) / part.sampleRate;
        }
        return seconds;
    }
    // With at most one part, the stream-wide figures are used. The tests run left to right, so the
    // rate is dereferenced only once it is known to be present, and zero is refused before the
    // division.
    if (!r.frameCount || !r.frameLength || !r.sampleRate || *r.sampleRate == 0) {
        return std::nullopt;
    }
    return double(*r.frameCount) * double(*r.frameLength) / double(*r.sampleRate);
}

// Writes the members only; the caller opens and closes the object around them, as PrintJson does,
// and can so add members of its own. The top-level keys are the same for every file, with null
// standing for what is unknown, while the keys inside tags_found, tags and sources depend on the
// file.
void WriteInfoMembers(JsonWriter &json, const InfoReport &r) {
    json.Key("format");
    json.String(FormatName(r.format));
    JsonOptional(json, "sample_rate", r.sampleRate);
    JsonOptional(json, "frame_length", r.frameLength);
    JsonOptional(json, "frame_ms", r.frameMs);
    JsonOptional(json, "frame_count", r.frameCount);
    JsonOptional(json, "duration_ms", r.durationMs);
    json.Key("duration_s");
    // Null here does not imply a null duration_ms, which comes straight from the reader and is not
    // derived from the same fields.
    if (const std::optional<double> seconds = ExactSeconds(r)) {
        json.Fraction(*seconds);
    } else {
        json.Null();
    }
    json.Key("parts");
    json.BeginArray();
    for (const AacRdrPart &part : r.parts) {
        // Called before each entry, since array entries have no key to introduce them.
        json.Element();
        json.BeginObject();
        json.Key("first_frame");
        json.Number(part.firstFrame);
        json.Key("frame_count");
        json.Number(part.frameCount);
        json.Key("sample_rate");
        json.Number(part.sampleRate);
        json.Key("frame_length");
        json.Number(part.samplesPerFrame);
        json.Key("channels");
        json.Number(part.channels);
        json.Key("object_type");
        json.Number(part.objectType);
        json.Key("offset");
        json.Number(part.fileOffset);
        json.Key("start_s");
        // Nanoseconds to seconds in floating point: 1500000000 becomes 1.5.
        json.Fraction(double(part.startNs) / 1e9);
        json.EndObject();
    }
    json.EndArray();
    JsonOptional(json, "scanned_frames", r.scannedFrames);
    JsonOptional(json, "scanned_bytes", r.scannedBytes);
    JsonOptional(json, "data_size", r.dataSize);
    JsonOptional(json, "header_len", r.headerLen);
    JsonOptional(json, "object_type", r.objectType);
    JsonOptional(json, "channels", r.channels);
    json.Key("channel_layout");
    if (r.channelLayout != nullptr) {
        json.String(r.channelLayout);
    } else {
        json.Null();
    }
    JsonOptional(json, "sbr", r.sbr);
    JsonOptional(json, "ps", r.ps);
    json.Key("id3v1");
    json.Bool(r.tagSummary.id3v1Bytes != 0);
    json.Key("id3v2");
    // Unlike the plain boolean for id3v1, this is an object with version and size, or null when
    // there is no such tag.
    if (r.tagSummary.id3v2Version != 0) {
        json.BeginObject();
        json.Key("version");
        json.Number(r.tagSummary.id3v2Version);
        json.Key("size");
        json.Number(r.tagSummary.id3v2Bytes);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("tags_found");
    json.BeginObject();
    // The names from TagsFound become the keys and the tag sizes in bytes the values.
    for (const auto &found : TagsFound(r.tagSummary)) {
        json.Key(found.first);
        json.Number(found.second);
    }
    json.EndObject();
    json.Key("tags");
    json.BeginObject();
    for (const auto &tag : r.tags) {
        json.Key(tag.first);
        json.String(tag.second);
    }
    json.EndObject();
    json.Key("sources");
    json.BeginObject();
    // Uses the same field names as the tags object, plus "picture", so a consumer can look up a
    // text's origin by its key.
    for (const auto &source : r.sources) {
        json.Key(source.first);
        json.String(source.second);
    }
    json.EndObject();
    json.Key("picture");
    if (r.picture) {
        json.BeginObject();
        json.Key("mime");
        json.String(r.picture->mime);
        json.Key("type");
        json.Number(r.picture->type);
        json.Key("size");
        json.Number(r.picture->size);
        json.EndObject();
    } else {
        json.Null();
    }
}

std::string PrintJson(const InfoReport &r) {
    JsonWriter json;
    json.BeginObject();
    WriteInfoMembers(json, r);
    json.EndObject();
    return json.Text() + "\n";
}

namespace {

// The unit is added only to a known value: 44100 with " Hz" gives "44100 Hz", while a missing
// value gives "unknown" alone.
template <typename Number>
std::string Or(const std::optional<Number> &v, const std::string &unit) {
    return v ? std::to_string(*v) + unit : std::string("unknown");
}

// Keeps three states apart: an unset value is "unknown", not "no".
std::string YesNo(const std::optional<bool> &v) {
    return v ? (*v ? "yes" : "no") : "unknown";
}

// The names start with a space so they can be appended directly to the number, as in "2 (AAC LC)".
// Other types give an empty text and show as the bare number.
const char *ObjectTypeName(uint32_t aot) {
    switch (aot) {
        case 1:
            return " (AAC Main)";
        case 2:
            return " (AAC LC)";
        case 3:
            return " (AAC SSR)";
        case 4:
            return " (AAC LTP)";
        default:
            return "";
    }
}

// Builds the report for people in two steps: label and value pairs are collected first, then laid
// out in one loop at the end, so alignment is decided in a single place. Text taken from the file
// is escaped on the way in, because a raw line break would split a row.
std::string PrintText(const std::string &path, const InfoReport &r) {
    std::vector<std::pair<std::string, std::string>> lines;
    // The name as scan's table shows it: a line break or an escape sequence in it can neither
    // split the report nor reach the terminal.
    lines.emplace_back("file", EscapeForTerminal(path));
    lines.emplace_back("format", FormatName(r.format));
    lines.emplace_back("sample rate", Or(r.sampleRate, " Hz"));
    lines.emplace_back("frame length", Or(r.frameLength, " samples"));
    lines.emplace_back("frame duration", Or(r.frameMs, " ms"));
    lines.emplace_back("frames", Or(r.frameCount, ""));
    // Shows the duration from sample counts with the reader's millisecond figure beside it. When
    // the former cannot be worked out, the latter stands alone.
    if (const std::optional<double> seconds = ExactSeconds(r)) {
        char text[96];
        std::snprintf(text, sizeof text, "%.6f s (%s in whole-millisecond frames)", *seconds,
                      Or(r.durationMs, " ms").c_str());
        lines.emplace_back("duration", text);
    } else {
        lines.emplace_back("duration", Or(r.durationMs, " ms"));
    }
    // A stream with a single format gets no part lines, as the general lines already describe it.
    if (r.parts.size() > 1) {
        // Where the format changes, and each part's format.
        std::string at;
        // Starts at the second part, because the first one begins the stream and is no change.
        // Parts starting at frames 1, 101 and 201 give "2, at frames 101, 201"; with only the
        // first two the text is "1, at frame 101".
        for (size_t i = 1; i < r.parts.size(); ++i) {
            at += (i > 1                ? ", "
                   : r.parts.size() > 2 ? "at frames "
                                        : "at frame ") +
                  std::to_string(r.parts[i].firstFrame);
        }
        lines.emplace_back("format changes", std::to_string(r.parts.size() - 1) + ", " + at);
        for (size_t i = 0; i < r.parts.size(); ++i) {
            const AacRdrPart &p = r.parts[i];
            char text[200];
            // The last frame is inclusive, hence the minus one: a part of 100 frames from frame
            // 101 reads "frames 101 to 200". snprintf keeps the text within the buffer, cutting it
            // if it were ever longer.
            std::snprintf(text, sizeof text,
                          "frames %u to %u, %u Hz, %u channel%s, object type %u%s, from %.6f s, "
                          "offset %" PRIu64,
                          p.firstFrame, p.firstFrame + p.frameCount - 1, p.sampleRate, p.channels,
                          p.channels == 1 ? "" : "s", p.objectType, ObjectTypeName(p.objectType),
                          double(p.startNs) / 1e9, p.fileOffset);
            lines.emplace_back("part " + std::to_string(i + 1), text);
        }
    }
    // Collect sets both figures together, and only when the scan at open covered every frame;
    // otherwise the row says that just part of the stream was scanned.
    lines.emplace_back("scanned", r.scannedFrames && r.scannedBytes
                                      ? std::to_string(*r.scannedFrames) + " frames, " +
                                            std::to_string(*r.scannedBytes) + " bytes"
                                      : std::string("part of the stream"));
    lines.emplace_back("data size", Or(r.dataSize, " bytes"));
    lines.emplace_back("header length", Or(r.headerLen, " bytes"));
    lines.emplace_back("object type",
                       r.objectType ? std::to_string(*r.objectType) + ObjectTypeName(*r.objectType)
                                    : std::string("unknown"));
    lines.emplace_back(
        "channels",
        Or(r.channels, "") + (r.channelLayout != nullptr ? std::string(" (") + r.channelLayout + ")"
                                                         : std::string()));
    lines.emplace_back("SBR", YesNo(r.sbr));
    lines.emplace_back("PS", YesNo(r.ps));
    lines.emplace_back("ID3v1", r.tagSummary.id3v1Bytes != 0 ? "yes" : "no");
    lines.emplace_back("ID3v2", r.tagSummary.id3v2Version != 0
                                    ? "version 2." + std::to_string(r.tagSummary.id3v2Version) +
                                          ", " + std::to_string(r.tagSummary.id3v2Bytes) + " bytes"
                                    : std::string("no"));
    std::string found;
    for (const auto &tag : TagsFound(r.tagSummary)) {
        // The separator goes before every entry but the first, giving for example "ID3v2.3 (2048
        // bytes), ID3v1 (128 bytes)".
        found +=
            (found.empty() ? "" : ", ") + tag.first + " (" + std::to_string(tag.second) + " bytes)";
    }
    lines.emplace_back("tags found", found.empty() ? std::string("none") : found);
    for (const auto &tag : r.tags) {
        // One line per text: line breaks and other control characters are shown escaped.
        lines.emplace_back(tag.first, JsonEscape(tag.second));
    }
    // The MIME text comes from the file like the tag texts, so it is escaped in the same way.
    if (r.picture) {
        lines.emplace_back("picture", JsonEscape(r.picture->mime) + ", type " +
                                          std::to_string(r.picture->type) + ", " +
                                          std::to_string(r.picture->size) + " bytes");
    } else {
        lines.emplace_back("picture", "none");
    }
    std::string out;
    for (const auto &line : lines) {
        std::string key = line.first + ":";
        // Pads label and colon to 16 characters so that the values line up. resize would also cut
        // a longer label, so a new one should have at most 14 characters to keep its colon and a
        // space; "frame duration" and "format changes" are already that long.
        key.resize(16, ' ');
        out += key + line.second + "\n";
    }
    return out;
}

}  // namespace

// Sets the whole file as the limit first, so a missing option needs no handling by the caller.
// `command` only names the command in the error message, and 0 is an accepted limit.
bool ScanLimitOption(const ParsedArgs &args, const char *command, uint64_t *scanLimit) {
    *scanLimit = kWholeFile;
    if (args.Has("--scan-limit") && !ParseUint64(args.values.at("--scan-limit"), scanLimit)) {
        std::fprintf(stderr, "aacrdr %s: --scan-limit wants a byte count (0 to %" PRIu64 ")\n",
                     command, UINT64_MAX);
        return false;
    }
    return true;
}

// Checks the option before touching the file, so that a bad limit ends with the usage code and an
// unreadable file with the failure code.
int RunInfo(const ParsedArgs &args) {
    uint64_t scanLimit = kWholeFile;
    if (!ScanLimitOption(args, "info", &scanLimit)) {
        return kExitUsage;
    }
    const std::string &path = args.operands[0];
    InfoReport report;
    if (!Collect(path, scanLimit, &report)) {
        return kExitFail;
    }
    // The report is built completely in memory before any of it is written, so a file that fails
    // to open leaves no partial output.
    const std::string out = args.Has("--json") ? PrintJson(report) : PrintText(path, report);
    return WriteOutput("", reinterpret_cast<const uint8_t *>(out.data()), out.size()) ? kExitOk
                                                                                      : kExitFail;
}

}  // namespace cli
