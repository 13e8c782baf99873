#include "window/AccessibleWindow.h"

#include "window/TForm1.h"
#include "window/TLabel.h"

#include <QAccessibleWidget>

namespace kursofon {
namespace {

// The link: its name is its text, it is read-only and linked, and pressing it clicks it.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const QString set = QAccessibleWidget::text(t);
        return t == QAccessible::Name && set.isEmpty() ? Label()->text() : set;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            Label()->Click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TLabel* Label() const { return static_cast<TLabel*>(widget()); }
};

// Asked once per object, when its interface is first wanted: a label is a link from its start.
// Every other object gets Qt's own interface.
QAccessibleInterface* WindowInterfaces(const QString&, QObject* object) {
    if (auto* form = qobject_cast<TForm1*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    auto* label = qobject_cast<TLabel*>(object);
    return label && label->IsLink() ? new LinkAccessible(label) : nullptr;
}

} // namespace

void InstallAccessibleWindow() {
    static const bool installed = [] {
        QAccessible::installFactory(&WindowInterfaces);
        return true;
    }();
    (void)installed;
}

} // namespace kursofon
