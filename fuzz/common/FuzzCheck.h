#pragma once

// What every fuzz target shares: showing values byte for byte, and turning a disagreement
// between the program and its model into a crash, which makes libFuzzer keep the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fuzzcheck {

// Printable ASCII as it is, every other byte as \xNN; long texts are cut in the middle.
inline std::string Show(std::string_view text) {
    constexpr std::size_t shown = 160;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.size() > 2 * shown && i == shown) {
            out += "\" ... (" + std::to_string(text.size()) + " bytes) ... \"";
            i = text.size() - shown;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

inline std::string Show(const std::string& text) {
    return Show(std::string_view(text));
}

inline std::string Show(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const auto& text : texts)
        out += (out.size() > 1 ? ", " : "") + Show(text);
    return out + "]";
}

template <typename Number>
concept Arithmetic = std::is_arithmetic_v<Number>;

template <Arithmetic Number> std::string Show(Number number) {
    return std::to_string(number);
}

template <typename T> std::string Show(const std::optional<T>& value) {
    return value ? Show(*value) : std::string("(none)");
}

// The program and the model disagree: report both sides and abort.
[[noreturn]] inline void Disagree(const char* what, const std::string& program,
                                  const std::string& model) {
    std::fprintf(stderr, "\n%s: the program and its model disagree\n  program: %s\n  model:   %s\n",
                 what, program.c_str(), model.c_str());
    std::fflush(stderr);
    std::abort();
}

template <typename T> void ExpectSame(const char* what, const T& program, const T& model) {
    if (!(program == model))
        Disagree(what, Show(program), Show(model));
}

} // namespace fuzzcheck
