// Tag text decoding and the forming of slot strings.
#include "tags/tag_text.h"

#include <cstddef>
#include <cstring>

#include "aacrdr.h"
#include "platform/codepage.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedMark = 0xFFFE;

uint32_t DecodeLatin1(const uint8_t *src, uint32_t count, uint16_t *dst) {
    for (uint32_t i = 0; i < count; ++i) {
        dst[i] = src[i];
    }
    return count;
}

// UTF-16 in either order; a mark at the start of a value (the text's start or after a zero
// unit) sets the order from there on and is dropped. An odd last byte is dropped.
uint32_t DecodeUtf16(const uint8_t *src, uint32_t count, uint16_t *dst) {
    bool littleEndian = false;
    bool valueStart = true;
    uint32_t n = 0;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        uint16_t unit =
            littleEndian ? uint16_t(src[i] | src[i + 1] << 8) : uint16_t(src[i] << 8 | src[i + 1]);
        if (valueStart && (unit == kByteOrderMark || unit == kSwappedMark)) {
            if (unit == kSwappedMark) {
                littleEndian = !littleEndian;
            }
            valueStart = false;
            continue;
        }
        dst[n++] = unit;
        valueStart = unit == 0;
    }
    return n;
}

// UTF-16 in the given byte order, every unit kept. An odd last byte is dropped.
uint32_t DecodeUtf16Fixed(const uint8_t *src, uint32_t count, uint16_t *dst, bool littleEndian) {
    uint32_t n = 0;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        dst[n++] =
            littleEndian ? uint16_t(src[i] | src[i + 1] << 8) : uint16_t(src[i] << 8 | src[i + 1]);
    }
    return n;
}

// UTF-8; a sequence that is cut short, overlong, a surrogate or beyond U+10FFFF gives one
// U+FFFD for its first byte. Four-byte sequences give a surrogate pair (two units for four
// bytes, so the output never has more units than the input bytes).
uint32_t DecodeUtf8(const uint8_t *src, uint32_t count, uint16_t *dst) {
    uint32_t i = 0;
    uint32_t n = 0;
    if (count >= 3 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
        i = 3;
    }
    while (i < count) {
        const uint8_t b = src[i];
        uint32_t length = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            dst[n++] = b;
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, cp = b & 0x07, min = 0x10000;
        }
        bool valid = length != 0 && count - i >= length;
        for (uint32_t k = 1; valid && k < length; ++k) {
            valid = (src[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (src[i + k] & 0x3F);
        }
        valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            dst[n++] = kReplacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            dst[n++] = uint16_t(0xD800 | cp >> 10);
            dst[n++] = uint16_t(0xDC00 | (cp & 0x3FF));
        } else {
            dst[n++] = uint16_t(cp);
        }
        i += length;
    }
    return n;
}

bool IsDigit(uint16_t u) {
    return u >= '0' && u <= '9';
}

// Where the forming writes: counts the units, and stores them when `out` is set.
struct Sink {
    uint16_t *out;
    uint32_t n;
    void Put(uint16_t u) {
        if (out != nullptr) {
            out[n] = u;
        }
        ++n;
    }
    void PutAscii(const char *s) {
        for (; *s != 0; ++s) {
            Put(uint8_t(*s));
        }
    }
};

void PutUnits(Sink &sink, const uint16_t *units, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        sink.Put(units[i]);
    }
}

// A genre reference at `units`: digits only, below the list's length. Returns the name or null.
const char *GenreOfNumber(const uint16_t *units, uint32_t count) {
    if (count == 0 || count > 3) {
        return nullptr;
    }
    uint32_t index = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsDigit(units[i])) {
            return nullptr;
        }
        index = index * 10 + (units[i] - '0');
    }
    return TagGenreName(index);
}

// Emits one value, each emitted piece preceded by the separator when something came before.
struct Joiner {
    Sink &sink;
    bool any = false;
    void Begin() {
        if (any) {
            for (const char16_t *s = kTagValueSeparator; *s != 0; ++s) {
                sink.Put(uint16_t(*s));
            }
        }
        any = true;
    }
    void Ascii(const char *s) {
        Begin();
        sink.PutAscii(s);
    }
    void Units(const uint16_t *units, uint32_t count) {
        Begin();
        PutUnits(sink, units, count);
    }
};

// A genre value: "13" gives the name; a run of "(13)", "(RX)" (Remix) and "(CR)" (Cover)
// references gives their names, followed by any refinement text after them ("((" at its start
// stands for one "("); anything else is kept as it stands.
void EmitGenre(Joiner &join, const uint16_t *v, uint32_t count) {
    if (const char *name = GenreOfNumber(v, count)) {
        join.Ascii(name);
        return;
    }
    if (count >= 2 && v[0] == '(' && v[1] == '(') {
        join.Units(v + 1, count - 1);  // a text that starts with "(", no reference
        return;
    }
    uint32_t i = 0;
    bool referenced = false;
    while (i < count && v[i] == '(' && !(i + 1 < count && v[i + 1] == '(')) {
        uint32_t close = i + 1;
        while (close < count && v[close] != ')') {
            ++close;
        }
        if (close == count) {
            break;
        }
        const uint16_t *ref = v + i + 1;
        const uint32_t refLength = close - i - 1;
        const char *name = GenreOfNumber(ref, refLength);
        if (name == nullptr && refLength == 2 && ref[0] == 'R' && ref[1] == 'X') {
            name = "Remix";
        } else if (name == nullptr && refLength == 2 && ref[0] == 'C' && ref[1] == 'R') {
            name = "Cover";
        }
        if (name == nullptr) {
            break;
        }
        join.Ascii(name);
        referenced = true;
        i = close + 1;
    }
    if (!referenced) {
        join.Units(v, count);
        return;
    }
    if (i + 1 < count && v[i] == '(' && v[i + 1] == '(') {
        ++i;  // "((" escapes a refinement that starts with "("
    }
    if (i < count) {
        join.Units(v + i, count - i);
    }
}

// Forms the string of the values into `sink`.
void Form(Sink &sink, const uint16_t *units, uint32_t count, uint32_t options) {
    Joiner join{sink};
    uint32_t start = 0;
    while (start < count) {
        uint32_t end = start;
        while (end < count && units[end] != 0) {
            ++end;
        }
        const uint16_t *v = units + start;
        uint32_t length = end - start;
        if (length > 0) {
            if ((options & kTagYear) && length > 4 && IsDigit(v[0]) && IsDigit(v[1]) &&
                IsDigit(v[2]) && IsDigit(v[3]) && !IsDigit(v[4])) {
                length = 4;
            }
            if (options & kTagGenre) {
                EmitGenre(join, v, length);
            } else {
                join.Units(v, length);
            }
        }
        if (!(options & kTagAllValues)) {
            break;  // the first value only, empty or not
        }
        start = end + 1;
    }
}

}  // namespace

bool TagLooksLikeGb2312(const uint8_t *src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (src[i] < 0x80) {
            continue;
        }
        if (i + 1 >= count || src[i] < 0xA1 || src[i] > 0xF7 || src[i + 1] < 0xA1 ||
            src[i + 1] > 0xFE) {
            return false;
        }
        ++i;
    }
    return true;
}

uint32_t TagDecode(TagEncoding encoding, const uint8_t *src, uint32_t count, uint16_t *dst) {
    switch (encoding) {
        case TagEncoding::kNarrow:
            if (TagLooksLikeGb2312(src, count)) {
                return AacRdrCp936ToUtf16(src, count, dst, count);
            }
            return DecodeLatin1(src, count, dst);
        case TagEncoding::kLatin1:
            return DecodeLatin1(src, count, dst);
        case TagEncoding::kUtf16:
            return DecodeUtf16(src, count, dst);
        case TagEncoding::kUtf8:
            return DecodeUtf8(src, count, dst);
        case TagEncoding::kCp936:
            return AacRdrCp936ToUtf16(src, count, dst, count);
        case TagEncoding::kUtf16Le:
        case TagEncoding::kUtf16Be:
            return DecodeUtf16Fixed(src, count, dst, encoding == TagEncoding::kUtf16Le);
    }
    return 0;
}

uint32_t TagStringLength(TagEncoding encoding, const uint8_t *src, uint32_t count,
                         uint32_t *terminator) {
    const bool wide = encoding == TagEncoding::kUtf16 || encoding == TagEncoding::kUtf16Le ||
                      encoding == TagEncoding::kUtf16Be;
    uint32_t n = 0;
    if (wide) {
        while (n + 1 < count && (src[n] != 0 || src[n + 1] != 0)) {
            n += 2;
        }
        if (n + 1 < count) {
            *terminator = 2;
            return n;
        }
    } else {
        while (n < count && src[n] != 0) {
            ++n;
        }
        if (n < count) {
            *terminator = 1;
            return n;
        }
    }
    *terminator = 0;
    return count;
}

int32_t TagStoreValues(uint16_t **slot, const uint16_t *units, uint32_t count, uint32_t options) {
    Sink measure{nullptr, 0};
    Form(measure, units, count, options);
    uint16_t *block = nullptr;
    int32_t rc = AACRDR_OK;
    if (measure.n > 0 || (options & kTagKeepEmpty)) {
        block = static_cast<uint16_t *>(
            AacRdrHeapAlloc((std::size_t(measure.n) + 1) * sizeof(uint16_t)));
        if (block == nullptr) {
            rc = AACRDR_ERR_NOMEM;
        } else {
            Sink write{block, 0};
            Form(write, units, count, options);  // zero-filled: block[n] ends the string
        }
    }
    AacRdrHeapFree(*slot);
    *slot = block;
    return rc;
}

int32_t TagStoreText(uint16_t **slot, TagEncoding encoding, const uint8_t *src, uint32_t count,
                     uint32_t options) {
    if (count == 0) {
        return TagStoreValues(slot, nullptr, 0, options);
    }
    auto *units = static_cast<uint16_t *>(AacRdrHeapAlloc(std::size_t(count) * sizeof(uint16_t)));
    if (units == nullptr) {
        AacRdrHeapFree(*slot);
        *slot = nullptr;
        return AACRDR_ERR_NOMEM;
    }
    const uint32_t n = TagDecode(encoding, src, count, units);
    const int32_t rc = TagStoreValues(slot, units, n, options);
    AacRdrHeapFree(units);
    return rc;
}
