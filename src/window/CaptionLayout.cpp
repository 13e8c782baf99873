#include "window/CaptionLayout.h"

#include "window/TForm1.h"

#include <algorithm>
#include <vector>

namespace kursofon {
namespace {

// A caption and the values after it on its line, left to right.
struct CaptionLine {
    TLabel* caption;
    std::vector<TLabel*> values;
};

int RightEnd(const QWidget* widget) {
    return widget->x() + widget->width();
}

} // namespace

void LayOutCaptions(TForm1& form, int designWidth) {
    const std::vector<CaptionLine> lines = {
        {form.Label2, {form.Label6, form.Label4, form.Label5}}, // "Numer telefonu:"
        {form.Label1, {form.Label3}},                           // "Interval:"
        {form.Label13, {form.Label14}},                         // "Adres e-mail:"
        {form.Label7, {form.Label10}},                          // "Serwer:"
        {form.Label8, {form.Label11}},                          // "Username:"
    };
    int width = std::max(designWidth, RightEnd(form.Label9));
    for (const CaptionLine& line : lines) {
        width = std::max(width, RightEnd(line.caption));
        const TLabel* before = line.caption;
        for (TLabel* value : line.values) {
            const QPoint design = value->DesignPlace();
            const int end = RightEnd(before);
            value->move(end <= design.x() ? design.x() : end + CaptionGap, design.y());
            const int moved = value->x() - design.x();
            width = std::max(width, moved + std::min(design.x() + value->width(), designWidth));
            before = value;
        }
    }
    form.resize(width, form.height());
}

} // namespace kursofon
