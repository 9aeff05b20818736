/*
 * Stores control properties as typed values under case-insensitive keys, and reads and writes them
 * as a line-based text of [section] headers and key = value lines. PropertyValue holds one of
 * several kinds and converts between compatible kinds on read. PropertyBag keeps its entries in
 * insertion order and finds keys by a linear scan or, once large enough, through a map of
 * case-folded keys. WindowDefinition maps case-folded section names to bags; parse fills them
 * through ValueReader, which reads one value per line and charges file: references against a
 * budget shared by the whole text. replaceSection re-parses a text and rewrites one section in
 * place, leaving every other line as it was.
 */
#include "controls/propertybag.h"

#include "controls/fonts.h"
#include "platform/limits.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace controls {

namespace {

// A key or section name with each code point case-folded as a case-insensitive
// comparison folds it, so that equal folded names are the names that compare
// equal.
QString folded(QStringView name)
{
    QString out;
    out.reserve(name.size());
    // Walks by code point rather than by UTF-16 unit, so a surrogate pair is folded as one
    // character; an unpaired surrogate is taken as a unit on its own.
    for (qsizetype i = 0; i < name.size();) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        c = QChar::toCaseFolded(c);
        // A folded code point may need a pair again, so the output is re-encoded per code point
        // rather than copied unit for unit.
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

} // namespace

// ---- PropertyValue --------------------------------------------------------

PropertyValue PropertyValue::text(const QString &v) { return PropertyValue(std::in_place_type<QString>, v); }
PropertyValue PropertyValue::integer(qint64 v) { return PropertyValue(std::in_place_type<qint64>, v); }
PropertyValue PropertyValue::flag(bool v) { return PropertyValue(std::in_place_type<bool>, v); }
// Colour and Picture wrap a ColourRef or byte array as distinct alternatives, so to type() and
// operator== a colour is not an integer and a picture is not raw bytes.
PropertyValue PropertyValue::colour(ColourRef v) { return PropertyValue(std::in_place_type<Colour>, Colour{v}); }
PropertyValue PropertyValue::font(const QFont &v) { return PropertyValue(std::in_place_type<QFont>, v); }
PropertyValue PropertyValue::picture(const QByteArray &v) { return PropertyValue(std::in_place_type<Picture>, Picture{v}); }
PropertyValue PropertyValue::bytes(const QByteArray &v) { return PropertyValue(std::in_place_type<QByteArray>, v); }

// Relies on the Type enumerators following the order of the variant's alternatives, since the
// variant index is cast straight to Type.
PropertyValue::Type PropertyValue::type() const { return Type(m_v.index()); }

// Only text and integers convert: integer 42 gives "42", while flags, colours, fonts and data give
// nullopt.
std::optional<QString> PropertyValue::toText() const
{
    if (auto s = std::get_if<QString>(&m_v))
        return *s;
    if (auto i = std::get_if<qint64>(&m_v))
        return QString::number(*i);
    return std::nullopt;
}

// A text is trimmed before parsing, so " 42 " gives 42, while "42px" or an empty text gives
// nullopt. A colour gives its reference as a number.
std::optional<qint64> PropertyValue::toInteger() const
{
    if (auto i = std::get_if<qint64>(&m_v))
        return *i;
    if (auto c = std::get_if<Colour>(&m_v))
        return qint64(c->ref);
    if (auto s = std::get_if<QString>(&m_v)) {
        bool ok = false;
        const qint64 v = s->trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// Integers count as true when non-zero; a text must be true or false in any case, so a text "1"
// gives nullopt.
std::optional<bool> PropertyValue::toFlag() const
{
    if (auto b = std::get_if<bool>(&m_v))
        return *b;
    if (auto i = std::get_if<qint64>(&m_v))
        return *i != 0;
    if (auto s = std::get_if<QString>(&m_v)) {
        if (s->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

// A stored integer is accepted from the qint32 minimum up to the quint32 maximum and reinterpreted
// as 32 bits, so -1 and 4294967295 give the same reference; anything outside that range gives
// nullopt.
std::optional<ColourRef> PropertyValue::toColour() const
{
    if (auto c = std::get_if<Colour>(&m_v))
        return c->ref;
    if (auto i = std::get_if<qint64>(&m_v)) {
        // A colour reference is a 32-bit value; stored signed or unsigned.
        if (*i >= std::numeric_limits<qint32>::min() && *i <= qint64(std::numeric_limits<quint32>::max()))
            return ColourRef(quint32(*i));
    }
    return std::nullopt;
}

std::optional<QFont> PropertyValue::toFont() const
{
    if (auto f = std::get_if<QFont>(&m_v))
        return *f;
    return std::nullopt;
}

// Picture and raw bytes share one representation, so each reads as the other here and in toBytes.
std::optional<QByteArray> PropertyValue::toPicture() const
{
    if (auto p = std::get_if<Picture>(&m_v))
        return p->data;
    if (auto b = std::get_if<QByteArray>(&m_v))
        return *b;
    return std::nullopt;
}

std::optional<QByteArray> PropertyValue::toBytes() const
{
    if (auto b = std::get_if<QByteArray>(&m_v))
        return *b;
    if (auto p = std::get_if<Picture>(&m_v))
        return p->data;
    return std::nullopt;
}

// Compares kind and value together, so integer 1 and text "1" differ even though toText gives the
// same for both.
bool PropertyValue::operator==(const PropertyValue &o) const { return m_v == o.m_v; }

// ---- PropertyBag ----------------------------------------------------------

// A few keys are found faster by looking at each than through an index.
constexpr qsizetype kIndexedFrom = 16;

// The map is consulted only once it is built; otherwise each key is compared case-insensitively,
// which folded makes agree with the map's lookups. Returns -1 when the key is absent.
qsizetype PropertyBag::indexOf(QStringView key) const
{
    if (!m_index.isEmpty())
        return m_index.value(folded(key), -1);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (QStringView(m_entries[i].key).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Rebuilds from scratch because positions shift after a removal; below kIndexedFrom entries it
// leaves the map empty, which turns indexOf back to scanning.
void PropertyBag::reindex()
{
    m_index.clear();
    if (m_entries.size() < kIndexedFrom)
        return;
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(folded(m_entries[i].key), i);
}

// The pointer is into m_entries and should not be kept past the next change to the bag.
const PropertyValue *PropertyBag::find(QStringView key) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[i].value;
}

// An existing key, matched case-insensitively, keeps its first spelling and its position and only
// takes the new value; a new key goes to the end.
void PropertyBag::write(const QString &key, const PropertyValue &value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        m_entries[i].value = value;
    } else {
        m_entries.append(Entry{key, value});
        // Once the map exists an append adds just one entry to it; the full map is built when the
        // sixteenth entry arrives.
        if (!m_index.isEmpty())
            m_index.insert(folded(key), m_entries.size() - 1);
        else if (m_entries.size() >= kIndexedFrom)
            reindex();
    }
}

void PropertyBag::remove(QStringView key)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        return;
    // Removing shifts every later position down by one, so a built map must be rebuilt; a key that
    // is missing leaves the bag unchanged.
    m_entries.removeAt(i);
    if (!m_index.isEmpty())
        reindex();
}

// Keys come in insertion order, with the spelling they were first written with.
QStringList PropertyBag::keys() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.key;
    return out;
}

// Each read has three outcomes: a missing key gives the default, a present key of a convertible
// kind gives its value, and a present key of another kind gives nullopt, so callers can tell a
// wrong value from an absent one.
std::optional<QString> PropertyBag::readText(QStringView key, const QString &def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toText() : std::optional<QString>(def);
}

// The 64-bit value must also fit 32 bits: a stored 3000000000 gives nullopt rather than a wrapped
// number.
std::optional<qint32> PropertyBag::readInt(QStringView key, qint32 def) const
{
    const PropertyValue *v = find(key);
    if (!v)
        return def;
    const auto i = v->toInteger();
    if (!i || *i < std::numeric_limits<qint32>::min() || *i > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*i);
}

std::optional<bool> PropertyBag::readFlag(QStringView key, bool def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toFlag() : std::optional<bool>(def);
}

std::optional<ColourRef> PropertyBag::readColour(QStringView key, ColourRef def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toColour() : std::optional<ColourRef>(def);
}

std::optional<QFont> PropertyBag::readFont(QStringView key, const QFont &def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toFont() : std::optional<QFont>(def);
}

std::optional<QByteArray> PropertyBag::readPicture(QStringView key, const QByteArray &def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toPicture() : std::optional<QByteArray>(def);
}

std::optional<QByteArray> PropertyBag::readBytes(QStringView key, const QByteArray &def) const
{
    const PropertyValue *v = find(key);
    return v ? v->toBytes() : std::optional<QByteArray>(def);
}

// Values equal to the save default are removed rather than stored, so the text holds only what
// differs from it, and a read using the same default gets the value back.
void PropertyBag::writeOrOmit(const QString &key, const PropertyValue &v, bool omit)
{
    if (omit)
        remove(key);
    else
        write(key, v);
}

void PropertyBag::writeText(const QString &key, const QString &v, const QString &saveDefault)
{
    writeOrOmit(key, PropertyValue::text(v), v == saveDefault);
}

void PropertyBag::writeInt(const QString &key, qint32 v, qint32 saveDefault)
{
    writeOrOmit(key, PropertyValue::integer(v), v == saveDefault);
}

void PropertyBag::writeFlag(const QString &key, bool v, bool saveDefault)
{
    writeOrOmit(key, PropertyValue::flag(v), v == saveDefault);
}

void PropertyBag::writeColour(const QString &key, ColourRef v, ColourRef saveDefault)
{
    writeOrOmit(key, PropertyValue::colour(v), v == saveDefault);
}

void PropertyBag::writeFont(const QString &key, const QFont &v, const QFont &saveDefault)
{
    writeOrOmit(key, PropertyValue::font(v), v == saveDefault);
}

void PropertyBag::writePicture(const QString &key, const QByteArray &v, const QByteArray &saveDefault)
{
    writeOrOmit(key, PropertyValue::picture(v), v == saveDefault);
}

void PropertyBag::writeBytes(const QString &key, const QByteArray &v, const QByteArray &saveDefault)
{
    writeOrOmit(key, PropertyValue::bytes(v), v == saveDefault);
}

// ---- text format ----------------------------------------------------------

namespace {

// Definitions are small resources; a bound keeps a damaged file from asking
// for unreasonable memory through a file reference.
constexpr qint64 kMaxDefinitionBytes = limits::kMaxDefinitionBytes;
// All the files one definition refers to, together: each copy is held in
// memory, so many keys naming one large file would otherwise ask for it many
// times over.
constexpr qint64 kMaxReferencedBytes = 4 * limits::kMaxDefinitionBytes;

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Writes each kind in one of the forms readValue accepts, with data as base64 and never as a file:
// reference.
QString formatValue(const PropertyValue &v)
{
    switch (v.type()) {
    case PropertyValue::Type::Text:
        return quoted(*v.toText());
    case PropertyValue::Type::Integer:
        return QString::number(*v.toInteger());
    case PropertyValue::Type::Flag:
        return *v.toFlag() ? QStringLiteral("true") : QStringLiteral("false");
    case PropertyValue::Type::Colour: {
        const ColourRef c = *v.toColour();
        // The sys form is chosen only when isSystemColour holds and bits 8 to 30 are clear,
        // leaving just the low byte to write; a zero top byte gives the rgb form, and anything
        // else is written in full as eight hex digits.
        if (isSystemColour(c) && (c & 0x7FFFFF00u) == 0)
            return QStringLiteral("sys(%1)").arg(c & 0xFF);
        if ((c & 0xFF000000u) == 0)
            return QStringLiteral("rgb(%1, %2, %3)").arg(redOf(c)).arg(greenOf(c)).arg(blueOf(c));
        return QStringLiteral("colour(0x%1)").arg(c, 8, 16, QLatin1Char('0'));
    }
    case PropertyValue::Type::Font: {
        const QFont f = *v.toFont();
        QString out = QStringLiteral("font(") + quoted(f.family()) + QStringLiteral(", ")
            + QString::number(f.pointSizeF() > 0 ? f.pointSizeF() : 0.0);
        if (f.bold())
            out += QLatin1String(", bold");
        if (f.italic())
            out += QLatin1String(", italic");
        if (f.underline())
            out += QLatin1String(", underline");
        if (f.strikeOut())
            out += QLatin1String(", strikeout");
        return out + QLatin1Char(')');
    }
    case PropertyValue::Type::Picture:
        // Empty data is written as picture() with nothing inside, which readData reads back as an
        // empty array.
        return QStringLiteral("picture(%1)")
            .arg(v.toPicture()->isEmpty() ? QString() : QStringLiteral("base64:") + QString::fromLatin1(v.toPicture()->toBase64()));
    case PropertyValue::Type::Bytes:
        return QStringLiteral("bytes(%1)")
            .arg(v.toBytes()->isEmpty() ? QString() : QStringLiteral("base64:") + QString::fromLatin1(v.toBytes()->toBase64()));
    }
    return {};
}

// Reads one value from a line; every read is checked against the line's end.
class ValueReader {
public:
    // `referencedBytesLeft` is what files referred to may still bring; it is
    // shared by the lines of one definition.
    ValueReader(QStringView s, qint64 &referencedBytesLeft) : m_s(s), m_referencedBytesLeft(referencedBytesLeft) {}

    // Succeeds only when one value fills the whole text after the '=': trailing spaces are
    // allowed, anything else fails with a reason in why.
    std::optional<PropertyValue> read(QString *why)
    {
        skipSpace();
        std::optional<PropertyValue> v = readValue(why);
        skipSpace();
        if (v && m_i != m_s.size()) {
            *why = QStringLiteral("unexpected text after the value");
            return std::nullopt;
        }
        return v;
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    // At the end this returns a null QChar, which matches none of the characters the callers test
    // for, so they need no separate end check.
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }
    void skipSpace()
    {
        while (!atEnd() && m_s[m_i].isSpace())
            ++m_i;
    }
    // Skips space first, so "rgb( 1 , 2 , 3 )" reads the same as "rgb(1,2,3)".
    bool take(QChar c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_i;
        return true;
    }
    // May return an empty view when the next character is not a letter, digit or underscore;
    // readValue then reports an unknown value.
    QStringView word()
    {
        skipSpace();
        const qsizetype start = m_i;
        while (!atEnd() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_')))
            ++m_i;
        return m_s.sliced(start, m_i - start);
    }

    std::optional<QString> readQuoted(QString *why)
    {
        if (!take(QLatin1Char('"'))) {
            *why = QStringLiteral("a quoted text was expected");
            return std::nullopt;
        }
        QString out;
        while (!atEnd()) {
            const QChar c = m_s[m_i++];
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A backslash as the last character ends the loop and is reported as unterminated
            // text.
            if (atEnd())
                break;
            const QChar e = m_s[m_i++];
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case 'u': {
                if (m_s.size() - m_i < 4) {
                    *why = QStringLiteral("short \\u escape");
                    return std::nullopt;
                }
                bool ok = false;
                const uint code = m_s.sliced(m_i, 4).toUInt(&ok, 16);
                if (!ok) {
                    *why = QStringLiteral("bad \\u escape");
                    return std::nullopt;
                }
                out += QChar(char16_t(code));
                m_i += 4;
                break;
            }
            default:
                *why = QStringLiteral("unknown escape \\%1").arg(e);
                return std::nullopt;
            }
        }
        *why = QStringLiteral("unterminated text");
        return std::nullopt;
    }

    // A signed decimal or 0x hexadecimal number up to the next separator.
    std::optional<qint64> readNumber(QString *why)
    {
        skipSpace();
        const qsizetype start = m_i;
        // Takes the whole run of letters, digits and signs, so "12px" fails as one token rather
        // than reading 12 and stopping.
        while (!atEnd() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('-') || m_s[m_i] == QLatin1Char('+')))
            ++m_i;
        QStringView t = m_s.sliced(start, m_i - start);
        bool neg = false;
        // One leading sign is stripped and applied after parsing: "-0x10" gives -16, while "--5"
        // leaves "-5", which does not start with a digit and fails.
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
            neg = t.startsWith(QLatin1Char('-'));
            t = t.sliced(1);
        }
        bool ok = false;
        qint64 v = 0;
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const quint64 u = t.sliced(2).toULongLong(&ok, 16);
            // Hexadecimal is parsed unsigned and then limited to the qint64 maximum, so
            // "0x8000000000000000" fails instead of turning negative.
            ok = ok && u <= quint64(std::numeric_limits<qint64>::max());
            v = qint64(u);
        } else if (!t.isEmpty() && t[0].isDigit()) {
            v = t.toLongLong(&ok, 10);
        }
        if (!ok) {
            *why = QStringLiteral("a number was expected");
            return std::nullopt;
        }
        return neg ? -v : v;
    }

    // Only digits and dots are read, so a sign or an exponent fails; the result must lie from 0 to
    // 1000 inclusive.
    std::optional<double> readReal(QString *why)
    {
        skipSpace();
        const qsizetype start = m_i;
        while (!atEnd() && (m_s[m_i].isDigit() || m_s[m_i] == QLatin1Char('.')))
            ++m_i;
        bool ok = false;
        const double v = m_s.sliced(start, m_i - start).toDouble(&ok);
        if (!ok || v < 0 || v > 1000) {
            *why = QStringLiteral("a font size from 0 to 1000 was expected");
            return std::nullopt;
        }
        return v;
    }

    // Used for rgb channels and sys indexes; 256 or -1 fail with a range message that fail keeps.
    std::optional<int> readByte(QString *why)
    {
        const auto n = readNumber(why);
        if (!n)
            return std::nullopt;
        if (*n < 0 || *n > 255) {
            *why = QStringLiteral("a value from 0 to 255 was expected");
            return std::nullopt;
        }
        return int(*n);
    }

    bool close(QString *why)
    {
        if (take(QLatin1Char(')')))
            return true;
        *why = QStringLiteral("')' was expected");
        return false;
    }

    // Reads up to the first ')' without consuming it, so the body cannot contain ')' and close
    // takes it afterwards; "picture()" gives an empty array.
    std::optional<QByteArray> readData(QString *why)
    {
        skipSpace();
        if (peek() == QLatin1Char(')'))
            return QByteArray();
        const qsizetype close = m_s.indexOf(QLatin1Char(')'), m_i);
        if (close < 0) {
            *why = QStringLiteral("')' was expected");
            return std::nullopt;
        }
        const QStringView body = m_s.sliced(m_i, close - m_i).trimmed();
        m_i = close;
        // Decoding aborts on any invalid base64 character rather than skipping it.
        if (body.startsWith(QLatin1String("base64:"))) {
            const QByteArray b64 = body.sliced(7).toLatin1();
            auto r = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            if (!r) {
                *why = QStringLiteral("bad base64 data");
                return std::nullopt;
            }
            return r.decoded;
        }
        // The file is read under the same size bound as a definition, then its size is charged to
        // the shared budget: with a budget of four times that bound, a fifth reference to a
        // maximal file fails even though each file alone is within bounds.
        if (body.startsWith(QLatin1String("file:"))) {
            auto data = WindowDefinition::readFile(body.sliced(5).toString(), why);
            if (data && (m_referencedBytesLeft -= data->size()) < 0) {
                *why = QStringLiteral("the files referred to hold more than %1 bytes in all").arg(kMaxReferencedBytes);
                return std::nullopt;
            }
            return data;
        }
        *why = QStringLiteral("data must start with base64: or file:");
        return std::nullopt;
    }

    // Chooses the kind by the first character: a quote gives text, a digit or sign gives an
    // integer, and anything else is read as a word matched without regard to case.
    std::optional<PropertyValue> readValue(QString *why)
    {
        if (peek() == QLatin1Char('"')) {
            auto s = readQuoted(why);
            return s ? std::optional(PropertyValue::text(*s)) : std::nullopt;
        }
        if (peek().isDigit() || peek() == QLatin1Char('-') || peek() == QLatin1Char('+')) {
            auto n = readNumber(why);
            return n ? std::optional(PropertyValue::integer(*n)) : std::nullopt;
        }
        const QString w = word().toString().toLower();
        if (w == QLatin1String("true") || w == QLatin1String("false"))
            return PropertyValue::flag(w == QLatin1String("true"));
        // Every kind other than the flags needs an opening parenthesis, checked before the word is
        // matched, so "rgb" alone is reported as an unknown value.
        if (!take(QLatin1Char('('))) {
            *why = QStringLiteral("unknown value");
            return std::nullopt;
        }
        if (w == QLatin1String("rgb")) {
            auto r = readByte(why);
            // fail keeps a reason readByte already set, so "rgb(300, 0, 0)" reports the range
            // rather than the general form.
            if (!r || !take(QLatin1Char(',')))
                return fail(why, QStringLiteral("rgb(r, g, b) expected"));
            auto g = readByte(why);
            if (!g || !take(QLatin1Char(',')))
                return fail(why, QStringLiteral("rgb(r, g, b) expected"));
            auto b = readByte(why);
            if (!b || !close(why))
                return fail(why, QStringLiteral("rgb(r, g, b) expected"));
            return PropertyValue::colour(rgbRef(*r, *g, *b));
        }
        if (w == QLatin1String("sys")) {
            auto i = readByte(why);
            if (!i || !close(why))
                return std::nullopt;
            return PropertyValue::colour(systemColourRef(*i));
        }
        if (w == QLatin1String("colour") || w == QLatin1String("color")) {
            auto n = readNumber(why);
            if (!n || !close(why))
                return std::nullopt;
            // Negative values are refused here, so this form covers 0 to 4294967295 only.
            if (*n < 0 || *n > qint64(std::numeric_limits<quint32>::max()))
                return fail(why, QStringLiteral("a 32-bit colour was expected"));
            return PropertyValue::colour(ColourRef(*n));
        }
        if (w == QLatin1String("font")) {
            auto family = readQuoted(why);
            if (!family || !take(QLatin1Char(',')))
                return fail(why, QStringLiteral("font(\"family\", size) expected"));
            auto size = readReal(why);
            if (!size)
                return std::nullopt;
            QFont f = makeFont(*family, *size);
            // Any number of styles may follow, each after a comma; repeating one changes nothing
            // further, and an empty or unknown word fails.
            while (take(QLatin1Char(','))) {
                const QStringView style = word();
                if (style.compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0)
                    f.setBold(true);
                else if (style.compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0)
                    f.setItalic(true);
                else if (style.compare(QLatin1String("underline"), Qt::CaseInsensitive) == 0)
                    f.setUnderline(true);
                else if (style.compare(QLatin1String("strikeout"), Qt::CaseInsensitive) == 0)
                    f.setStrikeOut(true);
                else
                    return fail(why, QStringLiteral("unknown font style"));
            }
            if (!close(why))
                return std::nullopt;
            return PropertyValue::font(f);
        }
        if (w == QLatin1String("picture") || w == QLatin1String("bytes")) {
            auto data = readData(why);
            if (!data || !close(why))
                return std::nullopt;
            // Both kinds share one data syntax and differ only in the kind stored.
            return w == QLatin1String("picture") ? PropertyValue::picture(*data) : PropertyValue::bytes(*data);
        }
        *why = QStringLiteral("unknown value kind %1").arg(w);
        return std::nullopt;
    }

    // Sets the general message only when nothing more specific has been recorded, which needs why
    // to start empty, as parse and replaceSection pass it.
    static std::optional<PropertyValue> fail(QString *why, const QString &text)
    {
        if (why->isEmpty())
            *why = text;
        return std::nullopt;
    }

    // The line's text after the '='; every index into it is checked against its size.
    QStringView m_s;
    // Read position into m_s; it only moves forward.
    qsizetype m_i = 0;
    // Refers to a counter owned by the caller, so every reader made for one text's lines draws on
    // the same budget; the reader must not outlive that counter.
    qint64 &m_referencedBytesLeft;
};

} // namespace

// Keys are unique within a bag, so equal sizes plus every key found with an equal value means the
// same set; order and key spelling are ignored.
bool PropertyBag::sameProperties(const PropertyBag &o) const
{
    if (size() != o.size())
        return false;
    for (const Entry &e : m_entries) {
        const PropertyValue *v = o.find(e.key);
        if (!v || !(*v == e.value))
            return false;
    }
    return true;
}

// One key = value line per entry in insertion order, each ending in a newline.
QString PropertyBag::toText() const
{
    QString out;
    for (const Entry &e : m_entries)
        out += e.key + QStringLiteral(" = ") + formatValue(e.value) + QLatin1Char('\n');
    return out;
}

// error, when non-null, receives the first failure as "line N: reason", where N counts every line,
// blank and comment lines included; on failure nothing partial is returned.
std::optional<WindowDefinition> WindowDefinition::parse(QStringView text, QString *error)
{
    WindowDefinition def;
    PropertyBag *current = nullptr;
    qsizetype lineNo = 0;
    // One budget for the whole text, so file references in different sections add up.
    qint64 referencedBytesLeft = kMaxReferencedBytes;
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        // Trimming also drops a trailing carriage return, so CRLF text reads as LF text.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        auto failAt = [&](const QString &why) -> std::optional<WindowDefinition> {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
            return std::nullopt;
        };
        if (line.startsWith(QLatin1Char('['))) {
            // At least one character must sit between the brackets; "[ ]" passes and names the
            // unnamed section, which is allowed only while no keys have created it.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                return failAt(QStringLiteral("bad section header"));
            const QString name = line.sliced(1, line.size() - 2).trimmed().toString();
            // Names are compared by folded form, so [Button] after [button] counts as a repeat.
            if (std::as_const(def).properties(QStringView(name)))
                return failAt(QStringLiteral("section %1 repeated").arg(name));
            current = &def.properties(name);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A '=' at the very start means an empty key and fails too.
        if (eq <= 0)
            return failAt(QStringLiteral("\"key = value\" expected"));
        const QString key = line.first(eq).trimmed().toString();
        QString why;
        const auto value = ValueReader(line.sliced(eq + 1), referencedBytesLeft).read(&why);
        if (!value)
            return failAt(why);
        // Keys before any header go to an unnamed section, created only when the first such key
        // appears.
        if (!current)
            current = &def.properties(QString());
        // A repeated key within a section overwrites the earlier value and keeps its first
        // spelling.
        current->write(key, *value);
    }
    return def;
}

// The bytes are decoded as UTF-8 after the same size checks readFile applies to file: references.
std::optional<WindowDefinition> WindowDefinition::load(const QString &path, QString *error)
{
    const auto bytes = readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return parse(QString::fromUtf8(*bytes), error);
}

// Returns the whole file or nullopt with a reason in error; definitions and file: references both
// come through here, so both are bounded by kMaxDefinitionBytes.
std::optional<QByteArray> WindowDefinition::readFile(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto tooLarge = [&] {
        return fail(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxDefinitionBytes));
    };
    if (path.startsWith(QLatin1Char(':'))) {
        // Compiled into the program, so neither a device nor endless.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(path));
        // Asking for one byte more than allowed is how an oversized resource is told apart from
        // one exactly at the bound.
        QByteArray data = f.read(kMaxDefinitionBytes + 1);
        if (data.size() > kMaxDefinitionBytes)
            return tooLarge();
        return data;
    }
    // Opened without waiting, so that a pipe with no writer does not block
    // the open itself, then judged by what was opened (not by the name,
    // which could be swapped in between).
    int fd;
    // Retries only when a signal interrupts the open; any other failure is reported with the
    // system's message.
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(QStringLiteral("cannot read %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every return below, failures included.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("cannot read %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Devices, pipes and directories are refused, which also keeps the reads below from waiting on
    // them.
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    if (st.st_size > kMaxDefinitionBytes)
        return tooLarge();
    // Read up to one byte past the bound: the file may have grown since.
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    // The buffer starts one byte larger than the reported size, so reaching end of file before
    // filling it is the normal case. A file reporting size 0 but holding 10 bytes grows the buffer
    // 1, 2, 4, 8, 16 and ends with done 10; growth stops at kMaxDefinitionBytes + 1.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QStringLiteral("cannot read %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        done += n;
        if (done == data.size() && done <= kMaxDefinitionBytes)
            data.resize(std::min<qsizetype>(kMaxDefinitionBytes + 1, data.size() * 2));
    }
    // Filling the final buffer of kMaxDefinitionBytes + 1 bytes leaves done above the bound, so a
    // file that grew too large fails here.
    if (done > kMaxDefinitionBytes)
        return tooLarge();
    data.resize(done);
    return data;
}

// Checks the whole text first, so every header below is known to be well formed and slicing it
// stays in range; error gets the parse failure.
std::optional<QString> WindowDefinition::replaceSection(QStringView text, const QString &name,
                                                       const PropertyBag &properties, QString *error)
{
    if (!parse(text, error))
        return std::nullopt;
    const QList<QStringView> lines = text.split(QLatin1Char('\n'));
    // Called only for keys that properties holds, so the find here never gives null.
    const auto keyLine = [&](const QString &key) {
        return key + QStringLiteral(" = ") + formatValue(*properties.find(key));
    };
    // A separate budget for re-reading old values, since comparing a file: reference reads the
    // file again.
    qint64 referencedBytesLeft = kMaxReferencedBytes;
    QStringList out;
    QSet<QString> written;       // keys of the section already placed (case-folded)
    bool inside = name.isEmpty(); // keys before any header form the unnamed section
    // Starts true for the unnamed section, which exists implicitly and so is never appended under
    // a new header.
    bool found = inside;
    qsizetype lastKeyLine = -1;   // where new keys go: after the section's last key
    // Adds every key of properties not yet written, after the section's last kept key or its
    // header; it runs when the section ends and again at the end of the text.
    auto flushNewKeys = [&]() {
        if (!inside)
            return;
        QStringList added;
        for (const QString &key : properties.keys())
            if (!written.contains(folded(key)))
                added << keyLine(key);
        if (added.isEmpty())
            return;
        // Spliced in at once: inserting line by line would move the rest of
        // the text once per key.
        const qsizetype at = lastKeyLine >= 0 ? lastKeyLine + 1 : out.size();
        QStringList tail = out.mid(at);
        out.resize(at);
        out << added << tail;
    };
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const QStringView section = line.sliced(1, line.size() - 2).trimmed();
            const bool next = section.compare(name, Qt::CaseInsensitive) == 0;
            // A header with an empty name continues the unnamed section that
            // the text's first lines began (the reader allows it only while
            // that section has no keys).
            if (!(inside && next))
                flushNewKeys();
            inside = next;
            found = found || inside;
            out << raw.toString();
            // Entering the section points new keys just after its header until a key line moves
            // that point.
            lastKeyLine = inside ? out.size() - 1 : -1;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines outside the section, blanks, comments and lines without a key are copied as they
        // are.
        if (!inside || line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))
            || eq <= 0) {
            out << raw.toString();
            continue;
        }
        const QString key = line.first(eq).trimmed().toString();
        const PropertyValue *now = properties.find(key);
        if (!now || written.contains(folded(key)))
            continue; // removed, or a repeat of a key already placed
        QString why;
        const auto before = ValueReader(line.sliced(eq + 1), referencedBytesLeft).read(&why);
        // An unchanged value keeps its original line, spacing and file: references included; a
        // changed one is rewritten from properties, and an old value that no longer reads counts
        // as changed.
        out << (before && *before == *now ? raw.toString() : keyLine(key));
        written.insert(folded(key));
        lastKeyLine = out.size() - 1;
    }
    flushNewKeys();
    QString result = out.join(QLatin1Char('\n'));
    // A named section missing from the text is appended at the end after a blank line, with all
    // its keys; an empty bag adds nothing.
    if (!found && !properties.isEmpty()) {
        if (!result.isEmpty() && !result.endsWith(QLatin1Char('\n')))
            result += QLatin1Char('\n');
        result += QStringLiteral("\n[") + name + QStringLiteral("]\n") + properties.toText();
    }
    return result;
}

// Looks the name up by folded form; gives nullptr when there is no such section.
const PropertyBag *WindowDefinition::properties(QStringView name) const
{
    const qsizetype i = m_index.value(folded(name), -1);
    return i < 0 ? nullptr : &m_controls[i].properties;
}

// Creates the section when missing, keeping the spelling first given. Appending may move the
// list's elements, so a reference from an earlier call should not be kept across one that adds a
// section; parse takes a fresh one each time.
PropertyBag &WindowDefinition::properties(const QString &name)
{
    const QString key = folded(name);
    const qsizetype i = m_index.value(key, -1);
    if (i >= 0)
        return m_controls[i].properties;
    m_index.insert(key, m_controls.size());
    m_controls.append(ControlDefinition{name, {}});
    return m_controls.last().properties;
}

// Sections are written in the order they were first created, each followed by a blank line; only a
// first section with an empty name is written without a header, matching how parse reads leading
// keys that have no header.
QString WindowDefinition::toText() const
{
    QString out;
    for (const ControlDefinition &c : m_controls) {
        if (!c.name.isEmpty() || &c != &m_controls.first())
            out += QLatin1Char('[') + c.name + QStringLiteral("]\n");
        out += c.properties.toText() + QLatin1Char('\n');
    }
    return out;
}

} // namespace controls
