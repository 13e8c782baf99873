#pragma once

// The lines of a settings file by its rules: a line ends at CR LF, at a lone CR or at a lone LF;
// a Ctrl-Z byte ends the file; every line asked for past the end is empty.

#include <string>
#include <string_view>

namespace model {

class SettingsLines {
public:
    explicit SettingsLines(std::string_view file) : rest_(file.substr(0, file.find('\x1A'))) {}

    std::string Next() {
        std::size_t length = 0;
        while (length < rest_.size() && rest_[length] != '\r' && rest_[length] != '\n')
            ++length;
        std::string line(rest_.substr(0, length));
        std::size_t lineEnd = 0;
        if (rest_.substr(length).starts_with("\r\n"))
            lineEnd = 2;
        else if (length < rest_.size())
            lineEnd = 1;
        rest_ = rest_.substr(length + lineEnd);
        return line;
    }

private:
    std::string_view rest_;
};

} // namespace model
