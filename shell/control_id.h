#pragma once
#include <QAction>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <type_traits>

#include "shell/command_prompts.h"

// A dialog's control has a readable object name, which its tests and the code that looks
// for it use, and keeps its number (the id its dialog's code, the help and the keyboard
// map know it by) as the "controlId" property.
inline constexpr char kControlIdProperty[] = "controlId";

// A command: named and numbered as a control, and given its status-bar prompt and tooltip
// where the command has them.
template <typename W>
    requires std::is_base_of_v<QAction, W>
W* Named(W* action, int id, const QString& name) {
    action->setObjectName(name);
    action->setProperty(kControlIdProperty, id);
    ApplyCommandPrompt(*action, id);
    return action;
}

template <typename W>
W* Named(W* widget, int id, const QString& name) {
    widget->setObjectName(name);
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

template <typename W>
W* Named(W* widget, int id, const char* name) {
    return Named(widget, id, QString::fromLatin1(name));
}

// A readable object name made of a control's English text, for controls made from a table
// of texts: the words run together in camel case without the mnemonic marks, the dots and
// the key after a tab, a first word in capitals all in small letters ("&Add PID Loop..."
// gives "addPIDLoop", "Cu&t\tCtrl-X" "cut", "&FFT" "fft").
inline QString NameFromText(const QString& english) {
    QStringList words(QString{});
    for (const QChar c : english) {
        if (c == u'\t') break;
        if (c == u'&' || c == u'\'') continue;
        if (c.isLetterOrNumber())
            words.back() += c;
        else if (!words.back().isEmpty())
            words << QString();
    }
    QString name;
    for (const QString& word : words) {
        if (word.isEmpty()) continue;
        if (!name.isEmpty())
            name += word.left(1).toUpper() + word.mid(1);
        else if (word == word.toUpper())
            name = word.toLower();
        else
            name = word.left(1).toLower() + word.mid(1);
    }
    return name;
}

// Names the control after its English text, its number kept.
template <typename W>
W* NamedAfter(W* widget, int id, const QString& english) {
    return Named(widget, id, NameFromText(english));
}

// The numbers of the buttons that close a dialog: OK (or the Close, Select or Remove that
// takes its place) and Cancel (or a Close that only dismisses).
enum EDialogButton : int { kOkButton = 1, kCancelButton = 2 };

// The control's number, or -1 when it has none.
inline int ControlIdOf(const QObject* object) {
    const QVariant id = object->property(kControlIdProperty);
    if (id.isValid()) return id.toInt();
    bool number = false;
    const int fromName = object->objectName().toInt(&number);
    return number ? fromName : -1;
}

// The first child (at any depth) of that type whose number is id, or null.
template <typename W = QWidget>
W* FindControl(const QObject* parent, int id) {
    for (W* child : parent->findChildren<W*>())
        if (ControlIdOf(child) == id) return child;
    return nullptr;
}
