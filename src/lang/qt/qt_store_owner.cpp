/*
 * Adapts Qt widgets to the store's StoreOwner and StoreForm interfaces. QtStoreOwner lists the
 * owner's named descendants and remembers them, so that properties(i) refers to the same objects
 * the last componentNames() call returned. Each object is described by Describe and Info: first
 * the mapped names that language files use, then every Qt property, each with a setter that turns
 * a store value into a QVariant of the property's type. QtStoreForm maps frame bounds and window
 * state onto the owner window. resolve finds the object and Qt property behind an entry
 * "Component.Property".
 */
#include "lang/qt/qt_store_owner.h"

#include <QChar>
#include <QMetaEnum>
#include <QMetaObject>
#include <QVariant>
#include <bit>
#include <stdexcept>

namespace kwerda {

namespace {

// The property names that the language files use, in the order they are offered.
constexpr const char* kMappedNames[] = {"Caption", "Hint", "Filter", "Path", "URL"};

bool SameName(const QByteArray& a, const QByteArray& b) {
    // "caption" and "Caption" compare equal.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value of an enumeration or flags type from its number, whatever the type's size
// (the bytes are copied, so no conversion between int and the type is needed).
QVariant EnumValue(QMetaType type, int64_t value) {
    // The number is truncated to the type's width, so 0x1FF stored in a one-byte type keeps only
    // 0xFF. Types of any other size give an empty QVariant.
    switch (type.sizeOf()) {
    case 1: {
        auto v = static_cast<int8_t>(value);
        return QVariant(type, &v);
    }
    case 2: {
        auto v = static_cast<int16_t>(value);
        return QVariant(type, &v);
    }
    case 4: {
        auto v = static_cast<int32_t>(value);
        return QVariant(type, &v);
    }
    case 8: {
        auto v = static_cast<int64_t>(value);
        return QVariant(type, &v);
    }
    default:
        return QVariant();
    }
}

struct Named {
    // Can differ from the property's own name: a label's "Caption" stands for its "text".
    QByteArray name;   // the name the store sees
    QMetaProperty property;
};

// The names an object answers to: the mapped first-platform names it has a target for,
// then every Qt property in declared order.
std::vector<Named> Describe(const QObject* object) {
    std::vector<Named> out;
    const QMetaObject* mo = object->metaObject();
    // Mapped names come first, so a name search in this order meets them before the raw Qt names.
    // The same QMetaProperty can appear twice, as "URL" and as "url".
    for (const char* mapped : kMappedNames) {
        const QByteArray target = QtPropertyName(object, mapped);
        // An object with no target for a mapped name contributes no entry for it.
        const int index = target.isEmpty() ? -1 : mo->indexOfProperty(target.constData());
        if (index >= 0)
            out.push_back({QByteArray(mapped), mo->property(index)});
    }
    for (int i = 0; i < mo->propertyCount(); ++i)
        out.push_back({QByteArray(mo->property(i).name()), mo->property(i)});
    return out;
}

PropertyInfo Info(QObject* object, const Named& named) {
    PropertyInfo info;
    info.name = named.name.toStdString();
    const QMetaProperty p = named.property;
    const QMetaType type = p.metaType();
    // Guards against the object being deleted after properties() returned; the setter then does
    // nothing.
    QPointer<QObject> target(object);
    // Writes v when the object still exists; a value the property refuses is dropped.
    auto write = [target, p](const QVariant& v) {
        if (target)
            p.write(target, v);
    };
    // Kind is always recorded, but a read-only property gets no setter, so the store cannot assign
    // it.
    auto assign = [&](PropertyKind kind, std::function<void(const PropertyValue&)> set) {
        info.kind = kind;
        if (p.isWritable())
            info.set = std::move(set);
    };

    // Enumerations are handled before the type-id switch because each enum type has its own
    // metatype id.
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        if (e.isFlag()) {
            // A set: each single-bit value is the element whose ordinal is its bit.
            for (int k = 0; k < e.keyCount(); ++k) {
                const auto v = static_cast<uint32_t>(e.value(k));
                // v & (v - 1) is zero only for a single bit. 0x4 becomes ordinal 2; zero and
                // combined values such as 0x6 are left out.
                if (v != 0 && (v & (v - 1)) == 0)
                    info.valueNames.emplace_back(e.key(k), std::countr_zero(v));
            }
            // Ordinal n is bit n, so the store's set mask is already the flags value.
            assign(PropertyKind::Set, [write, type](const PropertyValue& v) {
                write(EnumValue(type, static_cast<int64_t>(std::get<uint32_t>(v))));
            });
        } else {
            for (int k = 0; k < e.keyCount(); ++k)
                info.valueNames.emplace_back(e.key(k), e.value(k));
            assign(PropertyKind::Enumeration, [write, type](const PropertyValue& v) {
                write(EnumValue(type, std::get<int32_t>(v)));
            });
        }
        return info;
    }

    auto converted = [write, type](QVariant v) {
        // A value that cannot be converted to the property's type is dropped.
        if (v.convert(type))
            write(v);
    };
    switch (type.id()) {
    case QMetaType::Bool:
        // Bool is offered as an enumeration with ordinals 0 and 1; any nonzero ordinal writes
        // true.
        info.valueNames = {{"False", 0}, {"True", 1}};
        assign(PropertyKind::Enumeration,
               [write](const PropertyValue& v) { write(QVariant(std::get<int32_t>(v) != 0)); });
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        assign(PropertyKind::Integer,
               [converted](const PropertyValue& v) { converted(QVariant(std::get<int32_t>(v))); });
        break;
    case QMetaType::Long:
    case QMetaType::ULong:
        // long is four bytes on some platforms and eight on others, so the store kind follows its
        // size.
        if (type.sizeOf() <= 4)
            assign(PropertyKind::Integer,
                   [converted](const PropertyValue& v) { converted(QVariant(std::get<int32_t>(v))); });
        else
            assign(PropertyKind::Int64, [converted](const PropertyValue& v) {
                converted(QVariant(qlonglong(std::get<int64_t>(v))));
            });
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        assign(PropertyKind::Int64, [converted](const PropertyValue& v) {
            converted(QVariant(qlonglong(std::get<int64_t>(v))));
        });
        break;
    case QMetaType::Char:
        assign(PropertyKind::Char, [write](const PropertyValue& v) {
            // The value is cast to char, so byte values above 127 become negative on platforms
            // where char is signed.
            write(QVariant::fromValue(static_cast<char>(std::get<uint32_t>(v))));
        });
        break;
    case QMetaType::QChar:
    case QMetaType::Char16:
        // A character beyond the 16-bit range does not fit: the property keeps its value.
        assign(PropertyKind::WideChar, [write, type](const PropertyValue& v) {
            const uint32_t c = std::get<uint32_t>(v);
            // A character such as U+1F600 (0x1F600) exceeds 0xFFFF and is skipped.
            if (c > 0xFFFF)
                return;
            if (type.id() == QMetaType::QChar)
                write(QVariant::fromValue(QChar(static_cast<char16_t>(c))));
            else
                write(QVariant::fromValue(static_cast<char16_t>(c)));
        });
        break;
    case QMetaType::Char32:
        assign(PropertyKind::WideChar, [write](const PropertyValue& v) {
            write(QVariant::fromValue(static_cast<char32_t>(std::get<uint32_t>(v))));
        });
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        assign(PropertyKind::Float,
               [converted](const PropertyValue& v) { converted(QVariant(std::get<double>(v))); });
        break;
    case QMetaType::QString:
        assign(PropertyKind::String, [write](const PropertyValue& v) {
            write(QVariant(QString::fromStdString(std::get<std::string>(v))));
        });
        break;
    case QMetaType::QByteArray:
        assign(PropertyKind::String, [write](const PropertyValue& v) {
            write(QVariant(QByteArray::fromStdString(std::get<std::string>(v))));
        });
        break;
    case QMetaType::QVariant:
        assign(PropertyKind::Variant, [write](const PropertyValue& v) {
            // A QVariant property always receives the text as a QString.
            write(QVariant(QString::fromStdString(std::get<std::string>(v))));
        });
        break;
    default:
        // No setter is set, so the store never assigns such a property.
        info.kind = PropertyKind::Other;
        break;
    }
    return info;
}

} // namespace

QByteArray QtPropertyName(const QObject* object, const QByteArray& name) {
    if (!object)
        return {};
    // Caption maps by class: the group box title, a button's or label's text, otherwise the title
    // of a top-level window. It maps to nothing for other objects.
    if (SameName(name, "Caption")) {
        if (object->inherits("QGroupBox"))
            return "title";
        if (object->inherits("QAbstractButton") || object->inherits("QLabel"))
            return "text";
        // Checked after the class tests, so a top-level label still maps to "text".
        if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow())
            return "windowTitle";
        return {};
    }
    if (SameName(name, "Hint"))
        return object->isWidgetType() ? QByteArray("toolTip") : QByteArray();
    // Other names match one of the object's own properties case-insensitively and come back in its
    // own spelling: "Path" finds "path".
    const QMetaObject* mo = object->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QByteArray own(mo->property(i).name());
        if (SameName(own, name))
            return own;
    }
    return {};
}

// ---- QtStoreForm ----

bool QtStoreForm::resizable() const {
    // A window whose minimum size equals its maximum size, as after setFixedSize, is not
    // resizable.
    return window_ && window_->minimumSize() != window_->maximumSize();
}

int32_t QtStoreForm::width() const {
    // Frame geometry includes the window decorations, which setWidth and setHeight subtract again.
    return window_ ? window_->frameGeometry().width() : 0;
}

int32_t QtStoreForm::height() const {
    return window_ ? window_->frameGeometry().height() : 0;
}

int32_t QtStoreForm::top() const {
    // For a window, pos() is the frame's position and move() places the frame, so top and left
    // round-trip.
    return window_ ? window_->pos().y() : 0;
}

int32_t QtStoreForm::left() const {
    return window_ ? window_->pos().x() : 0;
}

int32_t QtStoreForm::windowState() const {
    if (!window_)
        return 0;
    if (window_->isMinimized())
        return 1;
    if (window_->isMaximized())
        return 2;
    return 0;
}

void QtStoreForm::setWidth(int32_t w) {
    if (window_)
        window_->resize(w - (window_->frameGeometry().width() - window_->width()), window_->height());
}

void QtStoreForm::setHeight(int32_t h) {
    if (window_)
        window_->resize(window_->width(), h - (window_->frameGeometry().height() - window_->height()));
}

void QtStoreForm::setTop(int32_t y) {
    if (window_)
        window_->move(window_->pos().x(), y);
}

void QtStoreForm::setLeft(int32_t x) {
    if (window_)
        window_->move(x, window_->pos().y());
}

void QtStoreForm::setWindowState(int32_t state) {
    if (!window_)
        return;
    switch (state) {
    case 0:
        // Only the minimized and maximized bits change; other state flags are kept.
        window_->setWindowState(window_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case 1:
        window_->setWindowState((window_->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case 2:
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    default:
        // The store ignores this exception, per StoreForm.
        throw std::out_of_range("Invalid window state " + std::to_string(state));
    }
}

// ---- QtStoreOwner ----

QtStoreOwner::QtStoreOwner(QWidget* owner) : owner_(owner), form_(std::make_unique<QtStoreForm>(owner)) {}

QtStoreOwner::~QtStoreOwner() = default;

std::string QtStoreOwner::name() const {
    return owner_ ? owner_->objectName().toStdString() : std::string();
}

QList<QObject*> QtStoreOwner::components() const {
    QList<QObject*> out;
    if (!owner_)
        return out;
    // findChildren searches all descendants, not just direct children. Unnamed objects and Qt's
    // internal "qt_" objects are skipped.
    for (QObject* o : owner_->findChildren<QObject*>()) {
        const QString n = o->objectName();
        if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_")))
            out << o;
    }
    return out;
}

std::vector<std::string> QtStoreOwner::componentNames() const {
    // Rebuilt on each call, so indexes passed to properties() match the latest list. An entry
    // becomes null once its object is deleted.
    listed_.clear();
    std::vector<std::string> names;
    for (QObject* o : components()) {
        listed_.emplace_back(o);
        names.push_back(o->objectName().toStdString());
    }
    return names;
}

std::vector<PropertyInfo> QtStoreOwner::properties(size_t component) {
    std::vector<PropertyInfo> out;
    // An index past the last list or a deleted object yields no properties.
    if (component >= listed_.size() || !listed_[component])
        return out;
    QObject* object = listed_[component];
    for (const Named& n : Describe(object))
        out.push_back(Info(object, n));
    return out;
}

StoreForm* QtStoreOwner::form() {
    // The QtStoreForm always exists, but it is offered only when there is an owner.
    return owner_ ? form_.get() : nullptr;
}

QtStoreOwner::Target QtStoreOwner::resolve(const std::string& entry) const {
    const size_t dot = entry.find('.');
    // Splits at the first dot. Entries with no dot, an empty component or an empty property
    // resolve to nothing.
    if (dot == std::string::npos || dot == 0 || dot + 1 == entry.size())
        return {};
    const QString c = QString::fromStdString(entry.substr(0, dot)).toUpper();
    const QByteArray p = QByteArray::fromStdString(entry.substr(dot + 1));
    // Component names are compared in upper case. The first object with the name decides: if it
    // lacks the property, later objects of the same name are not tried.
    for (QObject* o : components()) {
        if (o->objectName().toUpper() != c)
            continue;
        // Matching follows Describe's order, so a mapped name such as "Caption" wins over a raw
        // property of the same spelling.
        for (const Named& n : Describe(o))
            if (SameName(n.name, p))
                return {o, n.property};
        return {};
    }
    return {};
}

} // namespace kwerda
