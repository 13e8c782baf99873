#include "window/CaptionLayout.h"

#include "window/TForm1.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kursofon {
namespace {

int RightEnd(const QWidget* widget) {
    return widget->x() + widget->width();
}

// Design coordinates drawn for text scale times the design's. Edges are scaled, not sizes, so
// controls apart in the design stay apart.
class Scaled {
public:
    explicit Scaled(double scale) : scale_(scale) {}
    int operator()(int design) const { return static_cast<int>(std::lround(design * scale_)); }
    QPoint operator()(QPoint design) const { return {(*this)(design.x()), (*this)(design.y())}; }
    QRect operator()(QRect design) const {
        const QPoint topLeft = (*this)(design.topLeft());
        return {topLeft, QPoint((*this)(design.x() + design.width()) - 1,
                                (*this)(design.y() + design.height()) - 1)};
    }

private:
    double scale_;
};

} // namespace

std::vector<CaptionLine> CaptionLines(const TForm1& form) {
    return {
        {form.Label2, {form.Label6, form.Label4, form.Label5}}, // "Numer telefonu:"
        {form.Label1, {form.Label3}},                           // "Interval:"
        {form.Label13, {form.Label14}},                         // "Adres e-mail:"
        {form.Label7, {form.Label10}},                          // "Serwer:"
        {form.Label8, {form.Label11}},                          // "Username:"
    };
}

double DesignScale(const TForm1& form) {
    return std::max(1.0, form.Label1->sizeHint().height() / static_cast<double>(DesignTextHeight));
}

void LayOutCaptions(TForm1& form, QSize designSize) {
    const Scaled scaled(DesignScale(form));
    form.Button1->setGeometry(scaled(Button1Design));
    form.RichEdit1->setGeometry(scaled(RichEdit1Design));
    form.CheckBox1->setGeometry(scaled(CheckBox1Design));

    const std::vector<CaptionLine> lines = CaptionLines(form);
    // The telephone number's pieces stand in a group of their own (TelephoneNumberGroup): they are
    // placed in the window's coordinates with the group over the whole window, and the group is
    // then drawn in around them.
    const std::vector<TLabel*>& pieces = lines.front().values;
    QWidget* group = pieces.front()->parentWidget();
    if (group != &form)
        group->setGeometry(QRect(QPoint(0, 0), form.size()));
    const int designWidth = scaled(designSize.width());
    // Larger text keeps its labels as far apart as the gap grew with it: a value stays at its
    // design place only where that leaves at least this much more than the design's room.
    const int gap = scaled(CaptionGap);
    const int grownGap = gap - CaptionGap;
    int width = std::max(designWidth, RightEnd(form.RichEdit1));
    std::vector<const TLabel*> values;
    for (const CaptionLine& line : lines) {
        line.caption->move(scaled(line.caption->DesignPlace()));
        width = std::max(width, RightEnd(line.caption));
        const TLabel* before = line.caption;
        for (TLabel* value : line.values) {
            const QPoint design = scaled(value->DesignPlace());
            const int end = RightEnd(before);
            value->move(end + grownGap <= design.x() ? design.x() : end + gap, design.y());
            const int moved = value->x() - design.x();
            width = std::max(width, moved + std::min(design.x() + value->width(), designWidth));
            values.push_back(value);
            before = value;
        }
    }

    TLabel* link = form.Label9;
    const QPoint linkDesign = scaled(link->DesignPlace());
    int linkLeft = linkDesign.x();
    for (const TLabel* value : values) {
        const bool sameRows = value->y() < linkDesign.y() + link->height() &&
                              linkDesign.y() < value->y() + value->height();
        if (sameRows && RightEnd(value) <= width)
            linkLeft = std::max(linkLeft, RightEnd(value) + gap);
    }
    link->move(linkLeft, linkDesign.y());
    width = std::max(width, RightEnd(link) + gap);

    if (group != &form) {
        QRect around;
        for (const TLabel* piece : pieces)
            around |= piece->geometry();
        group->setGeometry(around);
        for (TLabel* piece : pieces)
            piece->move(piece->pos() - around.topLeft());
    }

    int height = scaled(designSize.height());
    for (const QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        height = std::max(height, child->y() + child->height());
    form.resize(width, height);
}

} // namespace kursofon
