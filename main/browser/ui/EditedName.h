// File names are bytes, edited as text: a name that is not valid UTF-8 shows its stray bytes as
// replacement characters, and the name the user meant keeps those bytes wherever the edit left
// them as they were.
#pragma once

#include <QString>
#include <string>

// The text a name is edited as: its UTF-8 characters, and U+FFFD for each byte that is no part
// of one.
QString EditableName(const std::string& name);

// The name, as bytes, that typed (an edit of EditableName(name)) stands for: the part at the
// start and the part at the end that the edit left as they were keep the bytes of name, and
// what lies between is the typed text in UTF-8. typed unchanged gives name itself.
std::string EditedNameBytes(const std::string& name, const QString& typed);
