#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

// A control was found under the name asked for, but it is not of the type asked for.
class ESearcherTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Depth-first walk of a parent's control tree (its child widgets, in child order, each before
// its own children): the first control for which Match holds.
QWidget* FindControl(const QWidget* Parent, const std::function<bool(const QWidget*)>& Match);
// The first control whose objectName equals Name (or begins with it), without regard to case.
QWidget* FindControlByName(const QWidget* Parent, const QString& Name, bool Prefix);

// Finds a control of a frame by name: GetFrom by the whole name, GetFromWithNameBeginWith by its
// beginning. nullptr when no control has that name; ESearcherTypeError when the first control with
// that name is not a T.
template <typename T>
class TSearcher {
 public:
  static T* GetFrom(const QWidget* Parent, const QString& Name) {
    return Cast(FindControlByName(Parent, Name, false), Name);
  }
  static T* GetFromWithNameBeginWith(const QWidget* Parent, const QString& Name) {
    return Cast(FindControlByName(Parent, Name, true), Name);
  }

 private:
  static T* Cast(QWidget* w, const QString& Name) {
    if (!w) return nullptr;
    if (T* t = qobject_cast<T*>(w)) return t;
    throw ESearcherTypeError("The control \"" + w->objectName().toStdString() + "\" found for \"" + Name.toStdString() +
                             "\" is a " + w->metaObject()->className() + ", not a " + T::staticMetaObject.className());
  }
};
