// The windows' side of the interface language store (options/
// language_store.h): TLanguageHook writes the store's texts into one window
// and reads the window's texts into the store; TLanguageHooks gives every
// window of the program a hook on one store as the window is first polished,
// so a window needs no code of its own to follow the chosen language.
//
// A window ("form") is a QMainWindow, a QDialog or any other top-level
// window that is not a menu, tool tip or dock. Its components are the
// widgets and actions below it, down to (not into) a nested form, which has
// a hook of its own.
//
// Record names: "<window>.<component>.<property>", where <window> is the
// window's object name (else its class name), and <component> the
// component's object name, or, for a component without one, "~" and its
// English text (so that widgets added or moved by later versions keep their
// texts). The properties:
//   Caption  window and dock titles, menu and group box titles, the texts
//            of actions, buttons and labels, tab captions (on the tab's page)
//   Hint     tool tips
//   Text     the place-holder text of line edits
// A text the program changes at run time (a count in a tab caption) is left
// as the program set it.
//
// Ownership: a hook is a child object of its window; TLanguageHooks is
// owned by whoever installs it. Threads: the GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "options/language_store.h"

class QWidget;

namespace tessarine {

class TLanguageHook final : public QObject, public ILanguageHook {
    Q_OBJECT
public:
    // `window` must be a form; throws std::invalid_argument otherwise.
    explicit TLanguageHook(QWidget* window);
    ~TLanguageHook() override;

    QWidget* Window() const { return Window_; }
    // The window's part of every record name.
    QString WindowName() const;

    TLanguageStore* LanguageStore() const { return Store_; }
    // Leaves the old store (copying the window's texts into it first when
    // it records new texts), joins the new one and applies it.
    void SetLanguageStore(TLanguageStore* store);

    // ILanguageHook
    void ApplyTexts() override;
    void CaptureTexts() override;
    void StoreDestroyed() override { Store_ = nullptr; }

    // Applies the store to one component of the window and the actions it
    // holds (a widget made after the window was shown, a menu about to
    // show).
    void ApplyTo(QObject* component);

    // Whether `widget` is a form, and the form a component belongs to.
    static bool IsForm(const QWidget* widget);
    static QWidget* FormOf(QObject* component);
    // The hook of a form; null when it has none.
    static TLanguageHook* Of(const QWidget* form);

private:
    // Runs `visit` for the window itself and every component.
    template <class Visit>
    void ForEachComponent(Visit&& visit);

    QWidget* Window_;
    TLanguageStore* Store_ = nullptr;
    // Whether texts of a store were ever put in (and may have to go back).
    bool Applied_ = false;
};

// Gives every form of the application a hook on `store` when it is first
// polished; a widget polished later and a menu about to show get the
// store's texts too. Removes its event filter when it goes.
class TLanguageHooks final : public QObject {
    Q_OBJECT
public:
    explicit TLanguageHooks(TLanguageStore& store);
    ~TLanguageHooks() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TLanguageStore& Store_;
};

}  // namespace tessarine
