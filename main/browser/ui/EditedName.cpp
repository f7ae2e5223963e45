#include "main/browser/ui/EditedName.h"

#include <algorithm>
#include <vector>

namespace {

// Position inside a surrogate pair: no character starts there.
constexpr size_t kInsidePair = size_t(-1);

// The length of the UTF-8 character at the start of bytes (1 to 4), or 0 when it is none
// (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut-off
// sequence).
size_t CharacterLength(const unsigned char* bytes, size_t left)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < low || bytes[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
    return length;
}

// The editable text of name, and for each position in it (0 to its length) the byte offset in
// name where that position starts, kInsidePair between the halves of a surrogate pair.
QString Decode(const std::string& name, std::vector<size_t>& offsets)
{
    QString text;
    offsets.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    size_t at = 0;
    while (at < name.size()) {
        const size_t length = CharacterLength(bytes + at, name.size() - at);
        offsets.push_back(at);
        if (length == 0) {
            text += QChar(QChar::ReplacementCharacter);
            ++at;
            continue;
        }
        const QString character = QString::fromUtf8(name.data() + at, qsizetype(length));
        for (qsizetype unit = 1; unit < character.size(); ++unit) offsets.push_back(kInsidePair);
        text += character;
        at += length;
    }
    offsets.push_back(name.size());
    return text;
}

}  // namespace

QString EditableName(const std::string& name)
{
    std::vector<size_t> offsets;
    return Decode(name, offsets);
}

std::string EditedNameBytes(const std::string& name, const QString& typed)
{
    std::vector<size_t> offsets;
    const QString shown = Decode(name, offsets);
    if (typed == shown) return name;
    const qsizetype most = std::min(shown.size(), typed.size());
    qsizetype prefix = 0;
    while (prefix < most && shown[prefix] == typed[prefix]) ++prefix;
    while (prefix > 0 && offsets[size_t(prefix)] == kInsidePair) --prefix;
    qsizetype suffix = 0;
    while (suffix < most - prefix &&
           shown[shown.size() - 1 - suffix] == typed[typed.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && offsets[size_t(shown.size() - suffix)] == kInsidePair) --suffix;
    const size_t headEnd = offsets[size_t(prefix)];
    const size_t tailStart = offsets[size_t(shown.size() - suffix)];
    const QByteArray middle = typed.mid(prefix, typed.size() - prefix - suffix).toUtf8();
    return name.substr(0, headEnd) + std::string(middle.constData(), size_t(middle.size())) +
           name.substr(tailStart);
}
