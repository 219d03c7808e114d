// Helpers that show tag strings in failure messages: a string of 16-bit units as "U+0041 ...",
// "null" for a null pointer, "empty" for an empty string; and the tags a summary names.
#ifndef AACRDR_TESTS_TAGS_SHOW_TEXT_H
#define AACRDR_TESTS_TAGS_SHOW_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "aacrdr.h"

inline std::string ShowUnits(const char16_t *units) {
    if (units == nullptr) {
        return "null";
    }
    if (*units == 0) {
        return "empty";
    }
    std::string out;
    for (; *units != 0; ++units) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", unsigned(*units));
        out += buf;
    }
    return out;
}

inline std::string ShowUnits(const uint16_t *units) {
    return ShowUnits(reinterpret_cast<const char16_t *>(units));
}

// The tags AacRdrGetTagSummary reports, as "ID3v2.4 APEv2 Lyrics3v2 ID3v1" (those found).
inline std::string FoundTags(const AacRdrTagSummary &s) {
    std::string out;
    auto add = [&out](const std::string &name) { out += (out.empty() ? "" : " ") + name; };
    if (s.id3v2Version != 0) {
        add("ID3v2." + std::to_string(s.id3v2Version));
    }
    if (s.apeVersion != 0) {
        add(s.apeVersion == 2000 ? "APEv2" : "APEv1");
    }
    if (s.lyrics3Bytes != 0) {
        add("Lyrics3v2");
    }
    if (s.id3v1Bytes != 0) {
        add("ID3v1");
    }
    return out;
}

#endif
