#pragma once
// The property store's view of a Qt window: the window's named descendants are the
// components it owns, their Qt properties (QMetaProperty) are the published ones.
//
// The language files use their own property names (Caption, Hint, Filter, Path, URL).
// Those names are offered in front of each object's own Qt properties, mapped onto them:
//   Caption -> title (group boxes), text (buttons, labels, check boxes),
//              windowTitle (other windows)
//   Hint    -> toolTip (every widget)
//   Filter, Path, URL -> the object's Qt property of that name in any letter case
//              (FileDialog's filter, TQePathProgressBar's Path, TRUrllabel's URL)
// Kinds come from the property's type: integers, characters, floating point, strings,
// 64-bit integers, variants; Q_ENUM types are enumerations and Q_FLAG types sets (an
// element's ordinal is its bit's number); bool is the enumeration (False, True).
#include "lang/data_save.h"

#include <QByteArray>
#include <QMetaProperty>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace kwerda {

// The Qt property that a property name of the language files stands for on this
// object: "title", "text", "windowTitle", "toolTip", or a property of the object
// whose name equals the given one ignoring letter case. Empty when there is none.
QByteArray QtPropertyName(const QObject* object, const QByteArray& name);

// The owner form seen as a form: the window's frame position, size and state.
class QtStoreForm : public StoreForm {
public:
    explicit QtStoreForm(QWidget* window) : window_(window) {}
    // False for a window of fixed size.
    bool resizable() const override;
    int32_t width() const override;
    int32_t height() const override;
    int32_t top() const override;
    int32_t left() const override;
    int32_t windowState() const override;
    void setWidth(int32_t w) override;
    void setHeight(int32_t h) override;
    void setTop(int32_t y) override;
    void setLeft(int32_t x) override;
    // 0 normal, 1 minimized, 2 maximized; throws std::out_of_range for anything else.
    void setWindowState(int32_t state) override;

private:
    QPointer<QWidget> window_;
};

class QtStoreOwner : public StoreOwner {
public:
    // owner: the window whose store this is; it must outlive every use of this object
    // (a window that is gone answers with nothing).
    explicit QtStoreOwner(QWidget* owner);
    ~QtStoreOwner() override;

    // The owner's objectName.
    std::string name() const override;
    // Every descendant of the owner (widgets and other objects, such as the file
    // dialogs) that has an objectName, depth first in creation order; Qt's own
    // internal parts ("qt_..." names) and the owner itself are not among them. The list
    // is taken afresh at each call; properties() indexes the latest list.
    std::vector<std::string> componentNames() const override;
    // The language files' property names that the component answers to, then its Qt properties
    // in declared order (QObject's first). Read-only properties have no setter.
    std::vector<PropertyInfo> properties(size_t component) override;
    StoreForm* form() override;

    // An entry "Component.Property" resolved as the store resolves it (first component
    // and first property whose names equal the entry's parts ignoring letter case):
    // the object and the Qt property written. object is null when nothing matches.
    struct Target {
        QObject* object = nullptr;
        QMetaProperty property;
        explicit operator bool() const { return object != nullptr; }
        QVariant read() const { return object ? property.read(object) : QVariant(); }
        bool write(const QVariant& value) const { return object && property.write(object, value); }
    };
    Target resolve(const std::string& entry) const;

private:
    QList<QObject*> components() const;

    QPointer<QWidget> owner_;
    mutable std::vector<QPointer<QObject>> listed_;
    std::unique_ptr<QtStoreForm> form_;
};

} // namespace kwerda
