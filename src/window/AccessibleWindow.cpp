#include "window/AccessibleWindow.h"

#include "window/CaptionLayout.h"
#include "window/TForm1.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <vector>

namespace kursofon {
namespace {

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

QAccessibleInterface* Interface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

TelephoneNumberGroup* Group(const TForm1& form) {
    return form.findChild<TelephoneNumberGroup*>(QString(), Qt::FindDirectChildrenOnly);
}

bool IsTelephonePiece(const TForm1& form, const QObject* object) {
    return object == form.Label6 || object == form.Label4 || object == form.Label5;
}

// The pieces left to right, as they stand.
std::vector<TLabel*> TelephonePieces(const TForm1& form) {
    std::vector<TLabel*> pieces = {form.Label6, form.Label4, form.Label5};
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TLabel* a, const TLabel* b) { return a->x() < b->x(); });
    return pieces;
}

// The window: its controls in reading order, the telephone number's pieces as one group.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window) {}

    // Until every control exists, the controls made so far, as Qt orders them.
    int childCount() const override {
        if (!Form()->Built())
            return QAccessibleWidget::childCount();
        return static_cast<int>(ReadingOrder().size());
    }
    QAccessibleInterface* child(int index) const override {
        if (!Form()->Built())
            return QAccessibleWidget::child(index);
        const std::vector<QObject*> order = ReadingOrder();
        return index >= 0 && index < static_cast<int>(order.size()) ? Interface(order[index])
                                                                    : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!Form()->Built())
            return QAccessibleWidget::indexOfChild(child);
        const std::vector<QObject*> order = ReadingOrder();
        const auto found = std::find(order.begin(), order.end(), child ? child->object() : nullptr);
        return found == order.end() ? -1 : static_cast<int>(found - order.begin());
    }

private:
    TForm1* Form() const { return static_cast<TForm1*>(widget()); }

    // Top to bottom, then left to right, by where each stands now; the group stands where its
    // first piece does.
    std::vector<QObject*> ReadingOrder() const {
        TForm1* form = Form();
        struct Placed {
            QPoint at;
            QObject* object;
        };
        std::vector<Placed> placed;
        for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isHidden() && !IsTelephonePiece(*form, control))
                placed.push_back({control->pos(), control});
        }
        if (auto* group = Group(*form))
            placed.push_back({TelephonePieces(*form).front()->pos(), group});
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        std::vector<QObject*> order;
        for (const Placed& p : placed)
            order.push_back(p.object);
        return order;
    }
};

// The telephone number: named by its pieces, labelled by its caption.
class TelephoneAccessible : public QAccessibleObject {
public:
    TelephoneAccessible(TelephoneNumberGroup* group, TForm1* form)
        : QAccessibleObject(group), form_(form) {}

    QWindow* window() const override { return form_->windowHandle(); }
    QAccessibleInterface* parent() const override { return Interface(form_); }
    int childCount() const override { return form_->Built() ? 3 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? Interface(TelephonePieces(*form_)[index])
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!form_->Built())
            return -1;
        const std::vector<TLabel*> pieces = TelephonePieces(*form_);
        for (int i = 0; i < 3; ++i) {
            if (child && child->object() == pieces[i])
                return i;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !form_->Built())
            return {};
        QStringList shown;
        for (const TLabel* piece : TelephonePieces(*form_)) {
            if (!piece->text().isEmpty())
                shown << piece->text();
        }
        return shown.join(QLatin1Char(' '));
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override {
        QRect whole;
        if (!form_->Built())
            return whole;
        for (const TLabel* piece : TelephonePieces(*form_))
            whole |= QRect(piece->mapToGlobal(QPoint(0, 0)), piece->size());
        return whole;
    }
    Relations relations(QAccessible::Relation match) const override {
        if (!(match & QAccessible::Label) || !form_->Built())
            return {};
        return {qMakePair(Interface(form_->Label2), QAccessible::Relation(QAccessible::Label))};
    }

private:
    TForm1* form_;
};

// A caption, a value, or the link.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    // Asked each time: the interface may be made while the label is built, before it is a link.
    QAccessible::Role role() const override {
        return Label()->IsLink() ? QAccessible::Link : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        const QString set = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && set.isEmpty())
            return Label()->text();
        return set;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.linked = Label()->IsLink();
        return state;
    }
    QAccessibleInterface* parent() const override {
        const TForm1* form = Form();
        if (form && IsTelephonePiece(*form, Label())) {
            if (auto* group = Group(*form))
                return Interface(group);
        }
        return QAccessibleWidget::parent();
    }
    Relations relations(QAccessible::Relation match) const override {
        Relations relations;
        const TForm1* form = Form();
        if (!form)
            return relations;
        auto* group = Group(*form);
        for (const CaptionLine& line : CaptionLines(*form)) {
            if (line.caption == Label() && (match & QAccessible::Labelled)) {
                if (line.caption == form->Label2 && group)
                    relations.append(
                        qMakePair(Interface(group), QAccessible::Relation(QAccessible::Labelled)));
                else
                    for (TLabel* value : line.values)
                        relations.append(qMakePair(Interface(value),
                                                   QAccessible::Relation(QAccessible::Labelled)));
            }
            if (line.caption != form->Label2 && (match & QAccessible::Label)) {
                for (TLabel* value : line.values) {
                    if (value == Label())
                        relations.append(qMakePair(Interface(line.caption),
                                                   QAccessible::Relation(QAccessible::Label)));
                }
            }
        }
        return relations;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Label()->IsLink())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && Label()->IsLink())
            Label()->Click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TLabel* Label() const { return static_cast<TLabel*>(widget()); }
    // The window, once every control exists.
    const TForm1* Form() const {
        const auto* form = qobject_cast<const TForm1*>(Label()->parentWidget());
        return form && form->Built() ? form : nullptr;
    }
};

QAccessibleInterface* WindowInterfaces(const QString&, QObject* object) {
    if (object->metaObject() == &TForm1::staticMetaObject)
        return new FormAccessible(static_cast<TForm1*>(object));
    if (object->metaObject() == &TLabel::staticMetaObject)
        return new LabelAccessible(static_cast<TLabel*>(object));
    if (object->metaObject() == &TelephoneNumberGroup::staticMetaObject) {
        if (auto* form = qobject_cast<TForm1*>(object->parent()))
            return new TelephoneAccessible(static_cast<TelephoneNumberGroup*>(object), form);
    }
    return nullptr;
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
