// Helpers that show tag strings in failure messages: a string of 16-bit units as "U+0041 ...",
// "null" for a null pointer, "empty" for an empty string.
#ifndef AACRDR_TESTS_TAGS_TAG_TEXT_H
#define AACRDR_TESTS_TAGS_TAG_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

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

#endif
