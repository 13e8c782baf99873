/*
 * Text helpers that scan once from left to right and return new strings.
 */
#include "quotes/TextUtils.h"

namespace kursofon {

std::string SubstituteAll(std::string_view pattern, std::string_view replacement,
                          std::string_view source) {
    // An empty pattern would match without moving rest on, so the loop would never end.
    if (pattern.empty())
        return std::string(source);
    std::string output;
    std::size_t rest = 0;
    for (std::size_t found = source.find(pattern); found != std::string_view::npos;
         found = source.find(pattern, rest)) {
        if (output.empty())
            output.reserve(source.size());
        output.append(source, rest, found - rest).append(replacement);
        rest = found + pattern.size();
    }
    // Since pattern is not empty, any match leaves rest above zero; zero means none was found.
    if (rest == 0)
        return std::string(source);
    output.append(source, rest);
    return output;
}

std::string FirstFiveFields(std::string_view line) {
    std::size_t commas = 0;
    // "a,b,c,d,e,f" gives "a,b,c,d,e".
    for (std::size_t position = 0; position < line.size(); ++position)
        if (line[position] == ',' && ++commas == 5)
            return std::string(line.substr(0, position));
    return std::string(line);
}

} // namespace kursofon
