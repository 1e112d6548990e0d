#include "shell/language_hook.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <stdexcept>
#include <vector>

#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// Dynamic properties a hook keeps on the components it has seen: the name
// part of their records, and per text the program's own text ("original")
// and the last text the hook put there ("applied").
constexpr const char* kNameProperty = "tsLanguageName";
constexpr const char* kOriginalPrefix = "tsLanguageOriginal";
constexpr const char* kAppliedPrefix = "tsLanguageApplied";
constexpr const char* kHookName = "tsLanguageHook";
// A longer text is cut in a record name and told apart by a hash.
constexpr int kMaxSourceName = 60;

// One text of a component.
struct TTextSlot {
    const char* Property;  // "Caption", "Hint" or "Text"
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
};

// The text of an action as its automatic tool tip shows it.
QString StrippedText(QString text) {
    text.remove(QStringLiteral("..."));
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) text.remove(i, 1);
    }
    return text.trimmed();
}

// The page of a tab widget `widget` is, with the tab widget; null when none.
QTabWidget* TabsOf(QWidget* widget) {
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs != nullptr && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

std::vector<TTextSlot> ActionSlots(QAction* action) {
    if (action->isSeparator()) return {};
    // A menu's own action shows the menu's title, which the menu carries.
    if (auto* menu = qobject_cast<QMenu*>(action->parent()); menu != nullptr && menu->menuAction() == action) return {};
    return {
        {"Caption", [action] { return action->text(); }, [action](const QString& v) { action->setText(v); }},
        {"Hint",
         [action] {
             // Only a tool tip of its own: the automatic one follows the caption.
             const QString tip = action->toolTip();
             return tip == StrippedText(action->text()) ? QString() : tip;
         },
         [action](const QString& v) { action->setToolTip(v); }},
    };
}

std::vector<TTextSlot> WidgetSlots(QWidget* widget, bool isForm) {
    std::vector<TTextSlot> parts;
    const auto title = [widget]() -> TTextSlot {
        return {"Caption", [widget] { return widget->windowTitle(); },
                [widget](const QString& v) { widget->setWindowTitle(v); }};
    };
    if (isForm || qobject_cast<QDockWidget*>(widget) != nullptr || qobject_cast<QToolBar*>(widget) != nullptr) {
        parts.push_back(title());
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        parts.push_back({"Caption", [menu] { return menu->title(); }, [menu](const QString& v) { menu->setTitle(v); }});
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        parts.push_back({"Caption", [group] { return group->title(); }, [group](const QString& v) { group->setTitle(v); }});
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        parts.push_back({"Caption", [label] { return label->text(); }, [label](const QString& v) { label->setText(v); }});
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A tool bar's button shows its action, which carries the texts.
        auto* tool = qobject_cast<QToolButton*>(button);
        if (tool != nullptr && tool->defaultAction() != nullptr) return {};
        parts.push_back(
            {"Caption", [button] { return button->text(); }, [button](const QString& v) { button->setText(v); }});
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        parts.push_back(
            {"Text", [edit] { return edit->placeholderText(); }, [edit](const QString& v) { edit->setPlaceholderText(v); }});
    } else if (QTabWidget* tabs = TabsOf(widget)) {
        parts.push_back({"Caption", [tabs, widget] { return tabs->tabText(tabs->indexOf(widget)); },
                         [tabs, widget](const QString& v) {
                             const int index = tabs->indexOf(widget);
                             if (index >= 0) tabs->setTabText(index, v);
                         }});
    }
    parts.push_back({"Hint", [widget] { return widget->toolTip(); }, [widget](const QString& v) { widget->setToolTip(v); }});
    return parts;
}

std::vector<TTextSlot> SlotsOf(QObject* component, bool isForm) {
    if (auto* action = qobject_cast<QAction*>(component)) return ActionSlots(action);
    if (auto* widget = qobject_cast<QWidget*>(component)) return WidgetSlots(widget, isForm);
    return {};
}

QByteArray PropertyName(const char* prefix, const char* property) { return QByteArray(prefix) + property; }

// The program's own text of a slot, noted the first time the hook sees it.
QString OriginalOf(QObject* component, const TTextSlot& slot) {
    const QByteArray name = PropertyName(kOriginalPrefix, slot.Property);
    const QVariant noted = component->property(name.constData());
    if (noted.isValid()) return noted.toString();
    const QString text = slot.Get();
    component->setProperty(name.constData(), text);
    return text;
}

// "~" and a component's text, fit for a record name (one line, no "=").
QString SourceName(const QString& text) {
    QString name = text;
    for (QChar& c : name) {
        if (c < QLatin1Char(' ')) c = QLatin1Char(' ');
        if (c == QLatin1Char('=')) c = QLatin1Char('_');
    }
    name = name.simplified();
    if (name.size() > kMaxSourceName) {
        uint32_t hash = 2166136261u;  // FNV-1a over the whole text
        for (char byte : text.toUtf8()) hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
        name = name.left(kMaxSourceName - 9) + QLatin1Char('#') + QString::number(hash, 16).rightJustified(8, QLatin1Char('0'));
    }
    return QLatin1Char('~') + name;
}

// The component's part of its record names; empty when it has neither a
// name nor a text of its own.
QString ComponentName(QObject* component, const std::vector<TTextSlot>& parts) {
    const QVariant noted = component->property(kNameProperty);
    if (noted.isValid()) return noted.toString();
    QString name = component->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
        name.clear();
        for (const TTextSlot& slot : parts) {
            const QString text = OriginalOf(component, slot);
            if (!text.isEmpty()) {
                name = SourceName(text);
                break;
            }
        }
    }
    component->setProperty(kNameProperty, name);
    return name;
}

std::string RecordName(const QString& window, const QString& component, const char* property) {
    QString name = window + QLatin1Char('.');
    if (!component.isEmpty()) name += component + QLatin1Char('.');
    return (name + QLatin1String(property)).toStdString();
}

// Puts the store's text into one slot, or the program's own text back when
// the store has none; a text the program changed since is left alone.
void ApplySlot(QObject* component, const TTextSlot& slot, const std::string& record, TLanguageStore& store) {
    const QString original = OriginalOf(component, slot);
    if (original.isEmpty()) return;
    const QByteArray appliedName = PropertyName(kAppliedPrefix, slot.Property);
    const QVariant applied = component->property(appliedName.constData());
    const QString current = slot.Get();
    const bool ours = current == original || (applied.isValid() && current == applied.toString());
    if (!ours) return;
    const int index = store.FindRecord(record);
    const QString wanted = index >= 0 ? QString::fromStdString(store.Item(index).Value()) : original;
    if (current != wanted) slot.Set(wanted);
    component->setProperty(appliedName.constData(), wanted);
}

void VisitComponent(QObject* component, bool isForm, const QString& window, TLanguageStore* store, bool capture) {
    const std::vector<TTextSlot> parts = SlotsOf(component, isForm);
    if (parts.empty()) return;
    const QString name = isForm ? QString() : ComponentName(component, parts);
    if (!isForm && name.isEmpty()) return;
    for (const TTextSlot& slot : parts) {
        const std::string record = RecordName(window, name, slot.Property);
        if (capture) {
            const QString text = slot.Get();
            if (!text.isEmpty()) store->RecordOf(record).SetValue(text.toStdString());
        } else if (store != nullptr) {
            ApplySlot(component, slot, record, *store);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- TLanguageHook

TLanguageHook::TLanguageHook(QWidget* window) : Window_(window) {
    if (!IsForm(window)) throw std::invalid_argument("Parent of TLanguageStore needs to be descendant of TCustomForm");
    setParent(window);
    setObjectName(QString::fromLatin1(kHookName));
}

TLanguageHook::~TLanguageHook() {
    if (Store_ != nullptr) Store_->Detach(*this);
}

QString TLanguageHook::WindowName() const {
    const QString name = Window_->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) return name;
    const QString type = QString::fromLatin1(Window_->metaObject()->className());
    return type.mid(type.lastIndexOf(QLatin1Char(':')) + 1);
}

void TLanguageHook::SetLanguageStore(TLanguageStore* store) {
    if (store == Store_) return;
    if (Store_ != nullptr) {
        if (Store_->RecordNew()) CaptureTexts();
        Store_->Detach(*this);
    }
    Store_ = store;
    if (Store_ == nullptr) return;
    Store_->Attach(*this);
    ApplyTexts();
}

template <class Visit>
void TLanguageHook::ForEachComponent(Visit&& visit) {
    visit(static_cast<QObject*>(Window_), true);
    // In the order of the window's tree, so that captured texts keep the
    // order in which the window was built.
    const std::function<void(QObject*)> below = [&](QObject* parent) {
        for (QObject* object : parent->children()) {
            if (object == this) continue;
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget != nullptr && IsForm(widget)) continue;  // it has a hook of its own
            visit(object, false);
            below(object);
        }
    };
    below(Window_);
}

void TLanguageHook::ApplyTexts() {
    if (Store_ == nullptr) return;
    // Nothing to put in and nothing to put back: the window keeps its texts.
    if (Store_->Count() == 0 && !Applied_) return;
    Applied_ = Applied_ || Store_->Count() > 0;
    const QString window = WindowName();
    ForEachComponent([&](QObject* component, bool isForm) { VisitComponent(component, isForm, window, Store_, false); });
}

void TLanguageHook::CaptureTexts() {
    if (Store_ == nullptr) return;
    const QString window = WindowName();
    ForEachComponent([&](QObject* component, bool isForm) { VisitComponent(component, isForm, window, Store_, true); });
}

void TLanguageHook::ApplyTo(QObject* component) {
    if (Store_ == nullptr) return;
    const QString window = WindowName();
    VisitComponent(component, component == Window_, window, Store_, false);
    for (QObject* child : component->children()) {
        if (qobject_cast<QAction*>(child) != nullptr) VisitComponent(child, false, window, Store_, false);
    }
    if (auto* widget = qobject_cast<QWidget*>(component)) {
        for (QAction* action : widget->actions()) VisitComponent(action, false, window, Store_, false);
    }
}

bool TLanguageHook::IsForm(const QWidget* widget) {
    if (widget == nullptr) return false;
    if (qobject_cast<const QMainWindow*>(widget) != nullptr || qobject_cast<const QDialog*>(widget) != nullptr) return true;
    if (!widget->isWindow() || qobject_cast<const QMenu*>(widget) != nullptr ||
        qobject_cast<const QDockWidget*>(widget) != nullptr || qobject_cast<const QToolBar*>(widget) != nullptr) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

QWidget* TLanguageHook::FormOf(QObject* component) {
    QObject* object = component;
    while (object != nullptr) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && IsForm(widget)) return widget;
        object = widget != nullptr && widget->parentWidget() != nullptr ? widget->parentWidget() : object->parent();
    }
    return nullptr;
}

TLanguageHook* TLanguageHook::Of(const QWidget* form) {
    if (form == nullptr) return nullptr;
    return form->findChild<TLanguageHook*>(QString::fromLatin1(kHookName), Qt::FindDirectChildrenOnly);
}

// ---------------------------------------------------------------- TLanguageHooks

TLanguageHooks::TLanguageHooks(TLanguageStore& store) : Store_(store) { qApp->installEventFilter(this); }

TLanguageHooks::~TLanguageHooks() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool TLanguageHooks::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    try {
        if (type == QEvent::Polish && TLanguageHook::IsForm(widget)) {
            TLanguageHook* hook = TLanguageHook::Of(widget);
            if (hook == nullptr) hook = new TLanguageHook(widget);
            hook->SetLanguageStore(&Store_);
        } else if (Store_.Count() > 0 && (type == QEvent::Polish || qobject_cast<QMenu*>(widget) != nullptr)) {
            // A widget made after its window was shown, or a menu whose
            // actions may have changed since.
            if (TLanguageHook* hook = TLanguageHook::Of(TLanguageHook::FormOf(widget))) hook->ApplyTo(widget);
        }
    } catch (...) {
        LogCaught("language hooks: applying the texts to a window");
    }
    return false;
}

}  // namespace tessarine
