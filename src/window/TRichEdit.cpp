/*
 * Keeps the bytes as the master copy and rebuilds the whole displayed document from them after
 * each change, so decoding and line-break conversion touch only what is shown.
 */
#include "window/TRichEdit.h"

namespace kursofon {

TRichEdit::TRichEdit(QWidget* parent, QRect geometry) : QTextEdit(parent) {
    setGeometry(geometry);
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves on to the next control rather than into the text.
    setTabChangesFocus(true);
}

void TRichEdit::SetText(std::string text) {
    text_ = std::move(text);
    ShowText();
}

void TRichEdit::AddLine(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
    ShowText();
}

void TRichEdit::ShowText() {
    QString shown = QString::fromLocal8Bit(text_.data(), static_cast<qsizetype>(text_.size()));
    // CR LF goes first: were lone CRs replaced before it, each pair would become two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(shown);
}

} // namespace kursofon
