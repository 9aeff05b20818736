#pragma once
// A control's stored properties as one table: each key is named once, with
// its defaults and how its value is got and set, and the same table reads a
// definition and writes one, so that the two cannot drift apart.
//
//   const StoredKeys<Caption> &Caption::storedKeys()      // a private static member
//   {
//       using K = StoredKey<Caption>;
//       static const StoredKeys<Caption> keys{
//           K::integer(u"Borders", Defaults::borders, &Caption::m_borders),
//           K::make<storedkind::Flag>(u"Enabled", true, &Caption::enabledProperty, &QWidget::setEnabled),
//       };
//       return keys;
//   }
//   storedKeys().read(*this, bag);     // in table order
//   storedKeys().write(*this, bag);    // in table order: the order of a new file
//
// Reading a key that is missing gives its default; a key whose value cannot
// become its type is skipped and leaves the value as it was (or reads as the
// default, for a key made with defaultWhenUnreadable). Writing leaves a key
// out while it equals its save default (usually the default), unless the key
// is always written.
#include "controls/propertybag.h"

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace controls {

// The kinds of stored value: each reads and writes through the bag.
namespace storedkind {
struct Int {
    using Value = qint32;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, Value d) { return b.readInt(k, d); }
    static PropertyValue value(Value v) { return PropertyValue::integer(v); }
};
struct Flag {
    using Value = bool;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, Value d) { return b.readFlag(k, d); }
    static PropertyValue value(Value v) { return PropertyValue::flag(v); }
};
struct Colour {
    using Value = ColourRef;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, Value d) { return b.readColour(k, d); }
    static PropertyValue value(Value v) { return PropertyValue::colour(v); }
};
struct Text {
    using Value = QString;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, const Value &d) { return b.readText(k, d); }
    static PropertyValue value(const Value &v) { return PropertyValue::text(v); }
};
struct Font {
    using Value = QFont;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, const Value &d) { return b.readFont(k, d); }
    static PropertyValue value(const Value &v) { return PropertyValue::font(v); }
};
struct Picture {
    using Value = QByteArray;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, const Value &d) { return b.readPicture(k, d); }
    static PropertyValue value(const Value &v) { return PropertyValue::picture(v); }
};
struct Bytes {
    using Value = QByteArray;
    static std::optional<Value> read(const PropertyBag &b, QStringView k, const Value &d) { return b.readBytes(k, d); }
    static PropertyValue value(const Value &v) { return PropertyValue::bytes(v); }
};
} // namespace storedkind

// A default: a fixed value, or one the control works out (its host's font).
template <class V, class C>
class StoredDefault {
public:
    StoredDefault(V v) : m_get([v](const C &) { return v; }) {}
    template <class F>
        requires std::is_invocable_r_v<V, F, const C &>
    StoredDefault(F f) : m_get(std::move(f))
    {
    }
    V operator()(const C &c) const { return m_get(c); }

private:
    std::function<V(const C &)> m_get;
};

template <class C>
class StoredKey {
public:
    enum class Save { UnlessDefault, Always };

    template <class Kind>
    using Getter = std::function<typename Kind::Value(const C &)>;
    template <class Kind>
    using Setter = std::function<void(C &, const typename Kind::Value &)>;

    // A key with a getter and a setter.
    template <class Kind>
    static StoredKey make(const char16_t *name, StoredDefault<typename Kind::Value, C> def, Getter<Kind> get,
                          Setter<Kind> set, Save save = Save::UnlessDefault)
    {
        return makeWithSaveDefault<Kind>(name, def, def, std::move(get), std::move(set), save);
    }

    // A key whose save default differs from the default it reads as missing.
    template <class Kind>
    static StoredKey makeWithSaveDefault(const char16_t *name, StoredDefault<typename Kind::Value, C> def,
                                         StoredDefault<typename Kind::Value, C> saveDefault, Getter<Kind> get,
                                         Setter<Kind> set, Save save = Save::UnlessDefault)
    {
        StoredKey k;
        k.m_name = QString::fromUtf16(name);
        k.m_read = [name = k.m_name, def, set](C &c, const PropertyBag &bag) {
            if (auto v = Kind::read(bag, name, def(c)))
                set(c, *v);
        };
        k.m_readOrDefault = [name = k.m_name, def, set](C &c, const PropertyBag &bag) {
            const auto d = def(c);
            set(c, Kind::read(bag, name, d).value_or(d));
        };
        k.m_write = [name = k.m_name, saveDefault, get, save](const C &c, PropertyBag &bag) {
            const auto v = get(c);
            if (save == Save::Always || !(v == saveDefault(c)))
                bag.write(name, Kind::value(v));
            else
                bag.remove(name);
        };
        return k;
    }

    // A key stored straight in a member (converted to and from the kind's type).
    template <class Kind, class T>
    static StoredKey member(const char16_t *name, StoredDefault<typename Kind::Value, C> def, T C::*m,
                            Save save = Save::UnlessDefault)
    {
        using V = typename Kind::Value;
        return make<Kind>(
            name, def, [m](const C &c) { return V(c.*m); }, [m](C &c, const V &v) { c.*m = T(v); }, save);
    }

    // Shorthands for the common kinds.
    template <class T>
    static StoredKey integer(const char16_t *name, qint32 def, T C::*m, Save save = Save::UnlessDefault)
    {
        return member<storedkind::Int>(name, def, m, save);
    }
    template <class T>
    static StoredKey flag(const char16_t *name, bool def, T C::*m, Save save = Save::UnlessDefault)
    {
        return member<storedkind::Flag>(name, def, m, save);
    }
    template <class T>
    static StoredKey colour(const char16_t *name, ColourRef def, T C::*m, Save save = Save::UnlessDefault)
    {
        return member<storedkind::Colour>(name, def, m, save);
    }

    // A value that cannot become the key's type reads as the default instead
    // of leaving the value as it was.
    StoredKey defaultWhenUnreadable() const
    {
        StoredKey k = *this;
        k.m_read = m_readOrDefault;
        return k;
    }

    // Read or written only while the control says so; otherwise reading
    // leaves the value alone and writing leaves the bag as it is, or drops
    // the key when asked to.
    StoredKey onlyWhen(std::function<bool(const C &)> applies, bool dropOtherwise = false) const
    {
        StoredKey k = *this;
        const auto guarded = [&applies](std::function<void(C &, const PropertyBag &)> read) {
            return [applies, read](C &c, const PropertyBag &bag) {
                if (applies(c))
                    read(c, bag);
            };
        };
        k.m_read = guarded(m_read);
        k.m_readOrDefault = guarded(m_readOrDefault);
        k.m_write = [applies, write = m_write, name = m_name, dropOtherwise](const C &c, PropertyBag &bag) {
            if (applies(c))
                write(c, bag);
            else if (dropOtherwise)
                bag.remove(name);
        };
        return k;
    }

    const QString &name() const { return m_name; }
    void read(C &c, const PropertyBag &bag) const { m_read(c, bag); }
    void write(const C &c, PropertyBag &bag) const { m_write(c, bag); }

private:
    QString m_name;
    std::function<void(C &, const PropertyBag &)> m_read;
    std::function<void(C &, const PropertyBag &)> m_readOrDefault;
    std::function<void(const C &, PropertyBag &)> m_write;
};

template <class C>
class StoredKeys {
public:
    StoredKeys(std::initializer_list<StoredKey<C>> keys) : m_keys(keys) {}
    void read(C &c, const PropertyBag &bag) const
    {
        for (const StoredKey<C> &k : m_keys)
            k.read(c, bag);
    }
    void write(const C &c, PropertyBag &bag) const
    {
        for (const StoredKey<C> &k : m_keys)
            k.write(c, bag);
    }
    const std::vector<StoredKey<C>> &keys() const { return m_keys; }

private:
    std::vector<StoredKey<C>> m_keys;
};

} // namespace controls
