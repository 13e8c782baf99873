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

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace kursofon {
namespace {

using test::TempDir;

// The window's room inside its border and title bar, as designed.
constexpr QSize DesignClientSize(374, 201);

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

TEST_F(CaptionLayout, CaptionsNeverMeetTheirValuesAndNothingFixedIsCutOff) {
    struct Row {
        std::string name;
        // Writes data.dat, or leaves the folder empty (the design captions stay).
        std::function<void(const TForm1&)> settings;
        bool valuesFitTheDesign; // then no two labels of the window meet at all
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
        {"values longer than the window",
         write(SettingsText("+48601234567", std::string(120, 'm') + "@example.pl",
                            std::string(120, 'w') + ".example.pl", std::string(120, 'u'))),
         false},
    };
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
        const QRect window = form.rect();
        EXPECT_GE(window.width(), DesignClientSize.width());
        EXPECT_EQ(window.height(), DesignClientSize.height());

        std::vector<TLabel*> all = {form.Label9};
        for (const Line& line : LinesOf(form)) {
            SCOPED_TRACE(line.caption.name);
            all.push_back(line.caption.label);
            EXPECT_EQ(line.caption.label->pos(), line.caption.designPlace);
            EXPECT_TRUE(window.contains(line.caption.label->geometry()));
            const TLabel* before = line.caption.label;
            for (const Placed& value : line.values) {
                SCOPED_TRACE(value.name);
                all.push_back(value.label);
                const QRect placed = value.label->geometry();
                EXPECT_FALSE(placed.intersects(before->geometry()));
                // At its design place where what stands before it ends there or earlier; else
                // just right of that.
                const int end = before->x() + before->width();
                const int left =
                    end <= value.designPlace.x() ? value.designPlace.x() : end + CaptionGap;
                EXPECT_EQ(placed.topLeft(), QPoint(left, value.designPlace.y()));
                // A value that fits the designed window at its design place is never cut off.
                const int designRoom = DesignClientSize.width() - value.designPlace.x();
                EXPECT_GE(window.right() + 1 - placed.x(), std::min(placed.width(), designRoom));
                before = value.label;
            }
        }
        EXPECT_EQ(form.Label9->pos(), QPoint(256, 176));
        EXPECT_TRUE(window.contains(form.Label9->geometry()));
        if (!row.valuesFitTheDesign)
            continue;
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                EXPECT_FALSE(all[i]->geometry().intersects(all[j]->geometry()))
                    << all[i]->Caption() << " meets " << all[j]->Caption();
            }
        }
    }
}

} // namespace
} // namespace kursofon
