#pragma once

#include <QGroupBox>

#include <initializer_list>
#include <vector>

namespace kursofon {

class TLabel;

// The telephone number's three labels in one container, so that assistive technology reads the
// number as one thing: a grouping named by its pieces as they read, labelled by its caption (the
// caption's buddy). It has no look of its own; the window places it around its pieces.
class TelephoneNumberGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TelephoneNumberGroup(QWidget* parent);

    // The pieces, left to right, made as the group's children: the group's name follows their
    // captions.
    void Follow(std::initializer_list<TLabel*> pieces);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Rename();

    std::vector<TLabel*> pieces_;
};

} // namespace kursofon
