// How the program talks to a system helper that runs in a process of its own: one request per
// line on the helper's standard input, one reply per line on its standard output. A line is
// fields separated by tabs; '%', tab, newline and carriage return inside a field are written as
// "%25", "%09", "%0A" and "%0D".
//
// A request is the object ("system", "reg", "sti", "wia"), the method and its arguments; a
// reply is the result code (decimal), the returned text and the error text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string EncodeHelperLine(const std::vector<std::string>& fields);
// The fields of a line (without its newline); a malformed escape is kept as it stands.
std::vector<std::string> DecodeHelperLine(std::string_view line);

}  // namespace platform
