#pragma once

// The lines of a text, split the plain way, one character at a time: the reference that the
// program's own splitting is checked against, by the fuzz targets and by the tests.

#include <string>
#include <string_view>
#include <vector>

namespace model {

// Lines end at CR LF, a lone CR or a lone LF; a final line end starts no further line.
inline std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace model
