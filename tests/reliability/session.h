// One host session over a file, as a media framework runs it: open, header, every frame in
// order, a few frames out of order, timing, both tag records populated, close, releases. What
// it saw is kept so that sweeps can compare a faulty run with a clean one.
#ifndef AACRDR_TESTS_RELIABILITY_SESSION_H
#define AACRDR_TESTS_RELIABILITY_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "aacrdr.h"
#include "mem_host.h"
#include "stream_build.h"

struct Session {
    int32_t openRc = 1;
    std::vector<Bytes> frames;          // delivered in order from frame 1
    int32_t endRc = 0;                  // the result that stopped the in-order walk
    bool walkEnded = true;              // false: more frames than the file has bytes
    std::vector<int32_t> byNumber;      // results of the reads out of order
    std::vector<std::string> problems;  // results no call is documented to give, and the like
    std::vector<std::u16string> text;   // the 11 strings of Id3Info ("" for null)
    std::vector<bool> textSet;
    std::vector<uint8_t> textSource;  // AACRDR_TAG_... of each string (AacRdrGetTagSummary)
    Bytes picture;                    // copy of Id3InfoExtn's picture record, empty for null
    bool infoReleaseSet = false, extnReleaseSet = false;
    int hostCloses = 0, hostOpens = 0;
    long hostReads = 0;  // read calls the host saw
};

// Runs a session on `host` with `scanLimit`, opened through gKoAacRdrOpenFile or (`wide`)
// AacRdrOpenFile64. The tag records are released after the close (the copies outlive the
// reader) and then released again. Every call during which the host failed a seek must give
// AACRDR_ERR_SEEK, and only such a call may; a frame read by number must be the one the
// in-order walk delivered under that number when the count is exact.
Session RunSession(MemHost &host, uint32_t scanLimit = UINT32_MAX, bool wide = false);

// A session's problems on one line, for failure messages.
std::string ShowProblems(const std::vector<std::string> &problems);

// Test files of each stream form, each with a leading ID3v2.3 tag (UTF-16 text, a picture)
// and a trailing ID3v1 tag, and ADTS files with tags of versions 2 and 4, with an APEv2 tag
// (text and a cover) or a Lyrics3v2 block before their ID3v1 tag.
struct FormFile {
    const char *name;
    Bytes data;
};
const std::vector<FormFile> &TaggedFiles();

// The ID3v2.3 tag those files carry, and its title.
Bytes ReliabilityTag();
extern const char16_t kTagTitle[];

#endif
