/*
 * Builds one accessible name from several labels and rebuilds it whenever one of them signals a
 * new caption.
 */
#include "window/TelephoneNumberGroup.h"

#include "window/TLabel.h"

#include <QStringList>

namespace kursofon {

TelephoneNumberGroup::TelephoneNumberGroup(QWidget* parent) : QGroupBox(parent) {
    setFlat(true);
}

void TelephoneNumberGroup::Follow(std::initializer_list<TLabel*> pieces) {
    pieces_.assign(pieces.begin(), pieces.end());
    for (TLabel* piece : pieces_)
        connect(piece, &TLabel::CaptionChanged, this, &TelephoneNumberGroup::Rename);
    // Captions set before the connections existed have already sent their signal, so the first
    // name is built here.
    Rename();
}

// Nothing of a group box is drawn: no frame, no title.
void TelephoneNumberGroup::paintEvent(QPaintEvent*) {}

void TelephoneNumberGroup::Rename() {
    QStringList shown;
    for (const TLabel* piece : pieces_) {
        // An empty piece would leave a stray space in the joined name.
        if (!piece->text().isEmpty())
            shown << piece->text();
    }
    setAccessibleName(shown.join(QLatin1Char(' ')));
}

} // namespace kursofon
