#pragma once

#include <QTextEdit>

#include <string>
#include <string_view>

namespace kursofon {

// A read-only text area that holds its text as bytes, exactly as set, and shows it decoded from
// the local 8-bit encoding, with CR LF, CR and LF each as a line break. Word wrap on, no scroll
// bars; the user can select and copy.
class TRichEdit : public QTextEdit {
    Q_OBJECT
public:
    TRichEdit(QWidget* parent, QRect geometry);

    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    // Appends line followed by CR LF.
    void AddLine(std::string_view line);

private:
    void ShowText();

    std::string text_;
};

} // namespace kursofon
