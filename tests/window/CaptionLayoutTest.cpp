// The window's captions and values on whatever fonts the system has. CTest runs this program
// twice: with the system's fonts, and with FONTCONFIG_FILE naming a configuration that holds only
// DejaVu Sans, wider than the design's font, as on a freshly installed Debian.
#include "window/CaptionLayout.h"
#include "window/TForm1.h"

#include "base/Errors.h"
#include "base/Settings.h"
#include "support/TempDir.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace kursofon {
namespace {

using test::TempDir;

// The window's room inside its border and title bar, as designed.
constexpr QSize DesignClientSize(374, 201);

// Where widget stands in the window: the telephone number's pieces stand in a group of their own.
QRect InWindow(const TForm1& form, const QWidget* widget) {
    return {widget->mapTo(&form, QPoint(0, 0)), widget->size()};
}

struct Placed {
    std::string name;
    TLabel* label;
    QPoint designPlace;
};

// A caption and the values after it on its line, left to right.
struct Line {
    Placed caption;
    std::vector<Placed> values;
};

std::vector<Line> LinesOf(TForm1& form) {
    return {
        {{"Label2", form.Label2, {8, 120}},
         {{"Label6", form.Label6, {88, 120}},
          {"Label4", form.Label4, {112, 120}},
          {"Label5", form.Label5, {136, 120}}}},
        {{"Label1", form.Label1, {8, 136}}, {{"Label3", form.Label3, {48, 136}}}},
        {{"Label13", form.Label13, {8, 152}}, {{"Label14", form.Label14, {72, 152}}}},
        {{"Label7", form.Label7, {8, 168}}, {{"Label10", form.Label10, {48, 168}}}},
        {{"Label8", form.Label8, {8, 184}}, {{"Label11", form.Label11, {64, 184}}}},
    };
}

std::string SettingsText(const std::string& telephone, const std::string& mail,
                         const std::string& server, const std::string& user) {
    std::vector<std::string> lines(27, "note");
    lines[3] = telephone;
    lines[6] = "600000";
    lines[9] = mail;
    lines[12] = server;
    lines[15] = user;
    lines[18] = "secret";
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// An address exactly as wide, in the window's font, as the room the design leaves right of the
// e-mail label: it fits the designed window, so it must fit wherever the label has moved to.
std::string AddressFillingTheDesignRoom(const TForm1& form) {
    const int room = DesignClientSize.width() - 72;
    std::string address = "@example.pl";
    QLabel probe;
    probe.setFont(form.Label14->font());
    while (true) {
        const std::string longer = "j" + address;
        probe.setText(QString::fromStdString(longer));
        if (probe.sizeHint().width() > room)
            return address;
        address = longer;
    }
}

class CaptionLayout : public testing::Test {
protected:
    CaptionLayout() : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.Path());
    }
    ~CaptionLayout() override {
        std::filesystem::current_path(saved_);
        MailAddress.clear();
        SmtpServer.clear();
        SmtpUser.clear();
        SmtpPassword.Clear();
        Tickers = {};
    }

    TempDir dir_;

private:
    std::filesystem::path saved_;
};

TEST_F(CaptionLayout, RunsOnTheFontsThisRunAsksFor) {
    TForm1 form;
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        EXPECT_EQ(QFontInfo(form.Label2->font()).family(), "DejaVu Sans");
    }
    EXPECT_EQ(form.Label2->font().pixelSize(), 11);
}

// The window's text drawn at scale times the design's size, as a style sheet or a desktop's
// font setting would give it after the window was made.
void EnlargeText(TForm1& form, double scale) {
    if (scale == 1)
        return;
    QFont button = form.Button1->font();
    button.setPixelSize(static_cast<int>(std::lround(button.pixelSize() * scale)));
    form.Button1->setFont(button);
    QFont window = form.font();
    window.setPixelSize(static_cast<int>(std::lround(window.pixelSize() * scale)));
    form.setFont(window);
}

// The controls that do not size themselves to their text, with their design places and sizes.
struct Fixed {
    std::string name;
    QWidget* control;
    QRect design;
};
std::vector<Fixed> FixedControls(TForm1& form) {
    return {{"Button1", form.Button1, {8, 8, 49, 25}},
            {"RichEdit1", form.RichEdit1, {64, 8, 297, 89}},
            {"CheckBox1", form.CheckBox1, {8, 104, 225, 17}}};
}

// What every layout keeps: captions at their design places drawn for the text's size, values on
// their caption's row right of what stands before them, the link on its rows, every control inside
// the window, and, where the values fit the design, no two controls meeting.
void CheckLayout(TForm1& form, double scale, bool valuesFitTheDesign) {
    const double grown = DesignScale(form);
    EXPECT_GE(grown, 1.0);
    if (scale > 1) {
        EXPECT_GE(grown, scale * 0.85); // the text's lines are about scale times as tall
    }
    const auto at = [grown](int design) { return static_cast<int>(std::lround(design * grown)); };
    // The gap between labels grows with the text.
    const int gap = at(CaptionGap);
    const QRect window = form.rect();
    EXPECT_GE(window.width(), at(DesignClientSize.width()));
    EXPECT_GE(window.height(), at(DesignClientSize.height()));
    if (scale == 1) {
        EXPECT_EQ(window.height(), DesignClientSize.height());
    }

    std::vector<std::pair<std::string, QWidget*>> all = {{"Label9", form.Label9}};
    for (const auto& [name, control, design] : FixedControls(form)) {
        SCOPED_TRACE(name);
        all.emplace_back(name, control);
        EXPECT_TRUE(window.contains(control->geometry()));
        if (grown == 1) {
            EXPECT_EQ(control->geometry(), design);
        }
        EXPECT_GE(control->width(), at(design.width()) - 1);
        EXPECT_GE(control->height(), at(design.height()) - 1);
    }
    std::vector<TLabel*> values;
    for (const Line& line : LinesOf(form)) {
        SCOPED_TRACE(line.caption.name);
        all.emplace_back(line.caption.name, line.caption.label);
        EXPECT_EQ(line.caption.label->pos(),
                  QPoint(at(line.caption.designPlace.x()), at(line.caption.designPlace.y())));
        EXPECT_TRUE(window.contains(line.caption.label->geometry()));
        const TLabel* before = line.caption.label;
        for (const Placed& value : line.values) {
            SCOPED_TRACE(value.name);
            all.emplace_back(value.name, value.label);
            values.push_back(value.label);
            const QRect placed = InWindow(form, value.label);
            EXPECT_FALSE(placed.intersects(InWindow(form, before)));
            // At its design place where what stands before it ends there or earlier; else
            // just right of that.
            const int end = InWindow(form, before).right() + 1;
            const int designLeft = at(value.designPlace.x());
            const int left = end + gap - CaptionGap <= designLeft ? designLeft : end + gap;
            EXPECT_EQ(placed.topLeft(), QPoint(left, line.caption.label->y()));
            // A value that fits the designed window at its design place is never cut off.
            const int designRoom = at(DesignClientSize.width()) - designLeft;
            EXPECT_GE(window.right() + 1 - placed.x(), std::min(placed.width(), designRoom));
            before = value.label;
        }
    }
    // The link: on its rows, at its place or just right of the furthest value there that the
    // window shows whole.
    const QPoint linkDesign(at(256), at(176));
    EXPECT_EQ(form.Label9->y(), linkDesign.y());
    int linkLeft = linkDesign.x();
    for (const TLabel* value : values) {
        const QRect band(0, linkDesign.y(), 1, form.Label9->height());
        const QRect placed = InWindow(form, value);
        const bool sameRows = placed.y() < band.bottom() + 1 && band.top() < placed.bottom() + 1;
        if (sameRows && placed.right() + 1 <= window.width())
            linkLeft = std::max(linkLeft, placed.right() + 1 + gap);
    }
    EXPECT_EQ(form.Label9->x(), linkLeft);
    EXPECT_LE(form.Label9->x() + form.Label9->width() + gap, window.width());
    if (!valuesFitTheDesign)
        return;
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const auto& [first, firstControl] = all[i];
            const auto& [second, secondControl] = all[j];
            const QRect both =
                InWindow(form, firstControl).intersected(InWindow(form, secondControl));
            // As designed, the check box's last row of pixels lies on the telephone row's first,
            // above its text.
            const bool telephoneRow = second == "Label2" || second == "Label6" ||
                                      second == "Label4" || second == "Label5";
            const bool designedSliver =
                first == "CheckBox1" && telephoneRow && both.height() <= std::ceil(grown);
            EXPECT_TRUE(both.isEmpty() || designedSliver)
                << first << " meets " << second << " at (" << both.x() << ", " << both.y() << ") "
                << both.width() << " x " << both.height();
        }
    }
}

TEST_F(CaptionLayout, CaptionsNeverMeetTheirValuesAndNothingFixedIsCutOff) {
    struct Row {
        std::string name;
        // Writes data.dat, or leaves the folder empty (the design captions stay).
        std::function<void(const TForm1&)> settings;
        bool valuesFitTheDesign; // then no two controls of the window meet at all
    };
    const auto write = [this](std::string text) {
        return [this, text](const TForm1&) { dir_.Write("data.dat", text); };
    };
    const std::vector<Row> rows = {
        {"the design captions", [](const TForm1&) {}, true},
        {"the sample settings",
         [this](const TForm1&) {
             std::filesystem::copy_file(KURSOFON_SAMPLE_SETTINGS, dir_.Path() / "data.dat");
         },
         true},
        {"wide telephone pieces", write(SettingsText("WWWMMM@@@@@@", "a@b.pl", "s", "u")), true},
        {"an address as wide as the design's room",
         [this](const TForm1& form) {
             dir_.Write("data.dat", SettingsText("+48601234567", AddressFillingTheDesignRoom(form),
                                                 "smtp.example.pl:587", "jan.kowalski"));
         },
         true},
        // In DejaVu Sans it ends beyond the link's left edge, on the link's rows.
        {"a long server name",
         write(SettingsText("+48601234567", "jan.kowalski@example.pl", "mmmmmmmmmmsmtp.example.pl",
                            "jan.kowalski")),
         true},
        {"values longer than the window",
         write(SettingsText("+48601234567", std::string(120, 'm') + "@example.pl",
                            std::string(120, 'w') + ".example.pl", std::string(120, 'u'))),
         false},
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE("text " + std::to_string(scale) + " times the design's size");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            std::filesystem::remove(dir_.Path() / "data.dat");
            TForm1 form;
            row.settings(form);
            try {
                form.FormCreate();
            } catch (const Exception&) {
                // No settings file: the design captions stay, as the design row wants.
            }
            EnlargeText(form, scale);
            CheckLayout(form, scale, row.valuesFitTheDesign);
        }
    }
}

} // namespace
} // namespace kursofon
