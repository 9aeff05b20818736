/*
 * Renders a text label into an off-screen GDI surface (m_face), copies its pixels into m_image,
 * paints that image, and when Transparent is on masks the widget by the back colour. Every setter
 * stores its value, emits propertyChanged, refits if the size can change and redraws. redraw runs
 * drawCaption, copies the image, runs updateShape and schedules a paint. Positions are kept in
 * twips and turned into pixels by px. Stored properties load and save through one static key
 * table. m_fitting stops resize and change events from redrawing while properties load or the
 * label refits. A child picture element shows CaptionPicture and sends its mouse events through
 * mouseFrom, offset by its own position.
 */
#include "controls/caption.h"

#include "controls/accessibility.h"
#include "controls/input.h"

#include "controls/fonts.h"
#include "controls/storedkeys.h"
#include "platform/gdi/gdi.h"

#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace controls {

namespace {

// Twips per pixel (15): dividing a twips value by T gives pixels.
constexpr int T = Caption::kTwipsPerPixel;
// Grey used for the shadow and for the outline of a disabled label.
const ColourRef kGrey = rgbRef(128, 128, 128);
// Text cells at least this tall (in pixels; about 12 pt) are outlined on all
// eight sides; smaller ones on four.
constexpr int kFullOutlineFromPx = 18;
// Body colour of the text while the label is disabled; it replaces both the in colour and the back
// colour.
const ColourRef kDisabledBody = rgbRef(224, 224, 224);

// Truncation toward zero.
double fix(double v) { return std::trunc(v); }
// Twips to pixels: nearest, halves to even (the default rounding mode).
int px(double twips) { return int(std::nearbyint(twips / T)); }

// Gives display type 1 its text, e.g. "abc" becomes "cba".
QString reversed(const QString &s)
{
    // By code points, so that a character outside the basic plane stays whole.
    const QList<uint> cps = s.toUcs4();
    QString out;
    for (auto it = cps.crbegin(); it != cps.crend(); ++it)
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&*it), 1);
    return out;
}

// One string per code point, used for vertical rows and their measuring.
QStringList characters(const QString &s)
{
    QStringList out;
    for (uint cp : s.toUcs4())
        out << QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
    return out;
}

// A frame ring: top and left sides in one colour, bottom and right in another
// (system colour indices).
struct Ring {
    int topLeft;
    int bottomRight;
};
// margin is applied to all four sides; in every entry it is 15 twips (one pixel) per ring, e.g.
// style 3 has three rings and 45 twips.
struct FrameStyle {
    int margin; // twips
    std::vector<Ring> rings;
};

const FrameStyle *frameStyle(int borders)
{
    static const FrameStyle styles[] = {
        {0, {}},
        {30, {{SysButtonShadow, SysButtonHighlight}, {SysDarkShadow, SysLight}}},
        {30, {{SysButtonHighlight, SysDarkShadow}, {SysDarkShadow, SysButtonHighlight}}},
        {45, {{SysButtonHighlight, SysDarkShadow}, {SysButtonShadow, SysButtonShadow}, {SysDarkShadow, SysButtonHighlight}}},
        {60, {{SysButtonHighlight, SysButtonHighlight}, {SysLight, SysLight}, {SysButtonShadow, SysButtonShadow}, {SysDarkShadow, SysDarkShadow}}},
        {15, {{SysDarkShadow, SysDarkShadow}}},
        {45, {{SysDarkShadow, SysDarkShadow}, {SysButtonShadow, SysButtonShadow}, {SysLight, SysLight}}},
        {60, {{SysDarkShadow, SysDarkShadow}, {SysButtonShadow, SysButtonShadow}, {SysLight, SysLight}, {SysButtonHighlight, SysButtonHighlight}}},
    };
    // Only Borders values 0 to 7 have a style; null makes drawBorders leave the margins as they
    // were.
    return borders >= 0 && borders <= 7 ? &styles[borders] : nullptr;
}

// Draws a one-pixel solid polyline through the points; the list must hold at least one point. The
// old object is selected back before the pen is deleted, because a GDI object still selected into
// a DC must not be deleted.
void line(gdi::HDC dc, ColourRef colour, std::initializer_list<QPoint> points)
{
    const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, translateColour(colour));
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
    auto it = points.begin();
    // The first point only moves the pen; each following point draws a segment to it.
    gdi::MoveToEx(dc, it->x(), it->y());
    for (++it; it != points.end(); ++it)
        gdi::LineTo(dc, it->x(), it->y());
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(pen);
}


} // namespace

// ---- the picture element -------------------------------------------------

// Holds CaptionPicture at its own size; its mouse events reach the label
// translated into the label's coordinates.
class CaptionPictureElement : public QWidget {
public:
    // Starts hidden at 0×0, so hasPicture and pictureRect report no picture until setPicture gets
    // an image.
    explicit CaptionPictureElement(Caption *owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("IconIm"));
        resize(0, 0);
        hide();
    }
    // A null image collapses and hides the element; any other image sets it to the image's own
    // size.
    void setPicture(const QImage &img)
    {
        m_image = img;
        if (img.isNull()) {
            resize(0, 0);
            hide();
        } else {
            resize(img.size());
            show();
        }
        update();
    }
    bool hasPicture() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }
    // pos() is the element's place in the label, so mouseFrom can turn event coordinates into
    // label coordinates; kinds are 0 press, 1 move, 2 release, 3 double click.
    void mousePressEvent(QMouseEvent *e) override { m_owner->mouseFrom(e, pos(), 0); }
    void mouseMoveEvent(QMouseEvent *e) override { m_owner->mouseFrom(e, pos(), 1); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_owner->mouseFrom(e, pos(), 2); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { m_owner->mouseFrom(e, pos(), 3); }

private:
    Caption *m_owner;
    QImage m_image;
};

// ---- construction and storage ------------------------------------------

Caption::Caption(QWidget *parent, const QString &name) : QWidget(parent)
{
    // Must come first: it creates the measuring DC, the drawing surface and the picture element
    // that fitToContent and redraw use.
    init(name);
    // A new control: its instance name as caption, the host's font, defaults.
    m_caption = name;
    setAccessibleName(m_caption);
    fitToContent();
    redraw();
}

Caption::Caption(const QString &name, const PropertyBag &stored, QWidget *parent) : QWidget(parent)
{
    init(name);
    readProperties(stored);
}

Caption::~Caption()
{
    if (m_measureDC)
        gdi::DeleteDC(m_measureDC);
}

void Caption::init(const QString &name)
{
    installAccessibility();
    installFontSubstitutions();
    setObjectName(name);
    m_face = new gdi::WindowDC(this, false); // painted from m_image below
    m_measureDC = gdi::CreateCompatibleDC(0);
    m_iconIm = new CaptionPictureElement(this);
}

QFont Caption::ambientFont() const
{
    // A label with no parent falls back to the application font.
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// Every stored key once, in the order a new definition lists them.
const StoredKeys<Caption> &Caption::storedKeys()
{
    using D = Defaults;
    using K = StoredKey<Caption>;
    // Built once on first use. Each entry binds a stored key to its default and to a member or a
    // getter/setter pair. Font's default is ambientFont, so a font equal to the host's is not
    // written. Enabled is read through enabledProperty, which reflects only an explicit disable
    // and not one inherited from the parent.
    static const StoredKeys<Caption> keys{
        K::member<storedkind::Text>(u"Caption", D::caption(), &Caption::m_caption),
        K::integer(u"Borders", D::borders, &Caption::m_borders),
        K::flag(u"Transparent", D::transparent, &Caption::m_transparent),
        K::flag(u"AutoSize", D::autoSize, &Caption::m_autoSize),
        K::make<storedkind::Font>(u"Font", &Caption::ambientFont, &QWidget::font,
                                  [](Caption &c, const QFont &f) { c.setFont(f); }),
        K::colour(u"BackColor", D::backColor, &Caption::m_backColor),
        K::colour(u"CaptionINColor", D::inColor, &Caption::m_inColor),
        K::colour(u"CaptionOUTColor", D::outColor, &Caption::m_outColor),
        K::flag(u"CaptionTransparent", D::captionTransparent, &Caption::m_captionTransparent),
        K::flag(u"CaptionOutlined", D::outlined, &Caption::m_outlined),
        K::flag(u"DisplayVertikal", D::vertical, &Caption::m_vertical),
        K::integer(u"DisplayType", D::displayType, &Caption::m_displayType),
        K::member<storedkind::Picture>(u"MouseIcon", QByteArray(), &Caption::m_mouseIcon),
        K::integer(u"MousePointer", D::mousePointer, &Caption::m_mousePointer),
        K::colour(u"CaptionGradientStart", D::gradStart, &Caption::m_gradStart),
        K::colour(u"CaptionGradientEnds", D::gradEnds, &Caption::m_gradEnds),
        K::flag(u"CaptionGradientchangeColor", D::gradSwap, &Caption::m_gradSwap),
        K::integer(u"CaptionGradientTyp", D::gradType, &Caption::m_gradType),
        K::make<storedkind::Flag>(u"Enabled", D::enabled, &Caption::enabledProperty, &QWidget::setEnabled),
        K::integer(u"CaptionAligmend", D::align, &Caption::m_align),
        K::flag(u"CaptionShadowed", D::shadowed, &Caption::m_shadowed),
        K::member<storedkind::Picture>(u"CaptionPicture", QByteArray(), &Caption::m_picture),
    };
    return keys;
}

void Caption::readProperties(const PropertyBag &bag)
{
    // The old picture goes first; loadPicture sets the stored one after all keys are applied.
    m_iconIm->setPicture({});
    // Applying the font and the enabled state raises change events; the
    // fitting flag keeps them from fitting and drawing half-loaded state.
    m_fitting = true;
    storedKeys().read(*this, bag);
    const QFont f = font();
    // A font equal to the host's is replaced by an empty QFont, so later changes of the host's
    // font still reach the label.
    if (f == ambientFont())
        setFont(QFont()); // follow the host
    else
        setFont(f);
    m_fitting = false;
    m_foreColor = m_inColor;
    // The outline allowance is 30 twips (2 px) while outlined: one pixel for the text's shift and
    // one for the outline around it.
    m_allowance = m_outlined ? 30 : 0;
    applyPointer();
    loadPicture();
    setAccessibleName(m_caption);
    // The one fit and draw for the whole load happens here, after m_fitting is cleared.
    fitToContent();
    redraw();
}

void Caption::writeProperties(PropertyBag &bag) const { storedKeys().write(*this, bag); }

// ---- setters -----------------------------------------------------------

void Caption::changed(const char *key) { emit propertyChanged(QString::fromLatin1(key)); }

void Caption::setCaption(const QString &text)
{
    // An equal value returns before notifying, so propertyChanged fires only on real changes;
    // every setter follows this pattern.
    if (text == m_caption)
        return;
    m_caption = text;
    setAccessibleName(text);
    changed("Caption");
    fitToContent();
    redraw();
}

void Caption::setBorders(int value)
{
    if (value == m_borders)
        return;
    m_borders = value;
    changed("Borders");
    // drawBorders sets m_mL to m_mB from the new frame style; without it fitToContent would size
    // the label with the old margins.
    drawBorders(); // takes the new margins before fitting
    fitToContent();
    redraw();
}

void Caption::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    changed("Transparent");
    redraw();
}

void Caption::setAutoSize(bool on)
{
    if (on == m_autoSize)
        return;
    m_autoSize = on;
    changed("AutoSize");
    fitToContent();
    redraw();
}

void Caption::setBackColor(ColourRef c)
{
    if (c == m_backColor)
        return;
    m_backColor = c;
    changed("BackColor");
    redraw();
}

void Caption::setCaptionINColor(ColourRef c)
{
    if (c == m_inColor)
        return;
    m_inColor = c;
    m_foreColor = c;
    changed("CaptionINColor");
    redraw();
}

void Caption::setCaptionOUTColor(ColourRef c)
{
    if (c == m_outColor)
        return;
    m_outColor = c;
    changed("CaptionOUTColor");
    redraw();
}

void Caption::setCaptionTransparent(bool on)
{
    if (on == m_captionTransparent)
        return;
    m_captionTransparent = on;
    changed("CaptionTransparent");
    redraw();
}

void Caption::setCaptionOutlined(bool on)
{
    if (on == m_outlined)
        return;
    m_outlined = on;
    // Only switching the outline on refits; switching it off keeps the current size.
    m_allowance = on ? 30 : 0;
    changed("CaptionOutlined");
    if (on)
        fitToContent();
    redraw();
}

void Caption::setDisplayVertikal(bool on)
{
    if (on == m_vertical)
        return;
    m_vertical = on;
    // Types 2 and 3 are the vertical ones; the horizontal twin of each keeps
    // its character order.
    if (on && (m_displayType == 0 || m_displayType == 1))
        m_displayType += 2;
    else if (!on && (m_displayType == 2 || m_displayType == 3))
        m_displayType -= 2;
    changed("DisplayVertikal");
    fitToContent();
    redraw();
}

void Caption::setDisplayType(int type)
{
    if (type == m_displayType)
        return;
    m_displayType = type;
    // Keeps m_vertical in step with the type, without a separate "DisplayVertikal" notification.
    if ((type == 0 || type == 1) && m_vertical)
        m_vertical = false;
    else if ((type == 2 || type == 3) && !m_vertical)
        m_vertical = true;
    changed("DisplayType");
    fitToContent();
    redraw();
}

void Caption::setMouseIcon(const QByteArray &picture)
{
    if (picture == m_mouseIcon)
        return;
    m_mouseIcon = picture;
    changed("MouseIcon");
    // The pointer only changes the cursor, so there is no redraw.
    applyPointer();
}

void Caption::setMousePointer(int pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    changed("MousePointer");
    applyPointer();
}

void Caption::setCaptionGradientStart(ColourRef c)
{
    if (c == m_gradStart)
        return;
    m_gradStart = c;
    changed("CaptionGradientStart");
    redraw();
}

void Caption::setCaptionGradientEnds(ColourRef c)
{
    if (c == m_gradEnds)
        return;
    m_gradEnds = c;
    changed("CaptionGradientEnds");
    redraw();
}

void Caption::setCaptionGradientchangeColor(bool on)
{
    if (on == m_gradSwap)
        return;
    m_gradSwap = on;
    changed("CaptionGradientchangeColor");
    redraw();
}

void Caption::setCaptionGradientTyp(int type)
{
    if (type == m_gradType)
        return;
    m_gradType = type;
    changed("CaptionGradientTyp");
    redraw();
}

void Caption::setCaptionAligmend(int align)
{
    if (align == m_align)
        return;
    m_align = align;
    changed("CaptionAligmend");
    redraw();
}

void Caption::setCaptionShadowed(bool on)
{
    if (on == m_shadowed)
        return;
    m_shadowed = on;
    changed("CaptionShadowed");
    redraw();
}

void Caption::setCaptionPicture(const QByteArray &picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    changed("CaptionPicture");
    // The picture loads before fitting, so the new size includes it.
    loadPicture();
    fitToContent();
    redraw();
}

void Caption::loadPicture()
{
    QImage img;
    // Empty or unreadable data leaves a null image, which hides the element.
    if (!m_picture.isEmpty())
        img.loadFromData(m_picture);
    m_iconIm->setPicture(img);
    applyPointer();
}

void Caption::applyPointer()
{
    // Indexed by MousePointer 1 to 15. Index 0 is never read: 0 and other values outside the range
    // unset the cursor, and 99 uses the stored mouse icon.
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,      Qt::CrossCursor,    Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor,    Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor,    Qt::UpArrowCursor,  Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,       Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    QCursor cursor;
    bool set = true;
    if (m_mousePointer == 99) {
        // A custom pointer: the stored mouse icon (plain arrow when unreadable).
        QPixmap pm;
        if (!m_mouseIcon.isEmpty() && pm.loadFromData(m_mouseIcon))
            cursor = QCursor(pm, 0, 0);
    } else if (m_mousePointer > 0 && m_mousePointer < int(std::size(shapes))) {
        cursor = QCursor(shapes[m_mousePointer]);
    } else {
        set = false;
    }
    // Both the label and the picture element get the same cursor, so the pointer does not change
    // over the picture.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_iconIm)}) {
        if (set)
            w->setCursor(cursor);
        else
            w->unsetCursor();
    }
}

// ---- methods -----------------------------------------------------------

QSize Caption::textSizeTwips(const QString &text) const
{
    const gdi::HDC dc = m_measureDC;
    // Measures with the label's font on the screen-compatible DC, which exists even before
    // anything is drawn.
    SelectedFont f(dc, font());
    const gdi::SIZE s = gdi::GetTextExtentPoint32(dc, text);
    // Pixel size times 15, e.g. 40×13 px gives 600×195 twips.
    return QSize(s.cx * T, s.cy * T);
}

int Caption::TextWidth(const QString &text) const
{
    // The added 30 is the same allowance m_allowance holds while outlined.
    return textSizeTwips(text).width() + (m_outlined ? 30 : 0);
}

int Caption::TextHeight(const QString &text) const
{
    return textSizeTwips(text).height() + (m_outlined ? 30 : 0);
}

void Caption::Refresh()
{
    m_iconIm->update();
    redraw();
    update();
}

QImage Caption::faceImage() const { return m_image; }

QRect Caption::pictureRect() const
{
    // A hidden element (no picture) gives a null rectangle, not its 0×0 geometry.
    return m_iconIm->hasPicture() ? m_iconIm->geometry() : QRect();
}

// ---- fitting -------------------------------------------------------------

void Caption::fitToContent()
{
    // The vertical measurements are refreshed on every call, before the AutoSize check.
    if (m_vertical) {
        m_widestChar = 0;
        m_charHeights = 0;
        for (const QString &c : characters(m_caption)) {
            const QSize s = textSizeTwips(c);
            m_widestChar = std::max(m_widestChar, s.width());
            m_charHeights += s.height();
        }
    }
    if (!m_autoSize)
        return;
    // Prevents the resizeEvent from the resize below from redrawing; callers redraw afterwards.
    m_fitting = true;
    const int c = m_allowance;
    const QSize text = textSizeTwips(m_caption);
    const bool pic = m_iconIm->hasPicture();
    const int pw = pic ? m_iconIm->width() * T : 0;
    const int ph = pic ? m_iconIm->height() * T : 0;
    int w = 0;
    int h = 0;
    if (!m_vertical) {
        // Example: text 600×195 twips, Borders 1 (30 per side), outlined (30), no picture: w =
        // 600+60+30 = 690 twips (46 px) and h = 195+60+30 = 285 twips (19 px). A shadow adds 45
        // twips (3 px) to the height only.
        w = text.width() + m_mL + m_mR + c + pw;
        h = (pic ? ph : text.height()) + m_mT + m_mB + c + (m_shadowed ? 45 : 0);
    } else {
        // The allowance counts on both sides of the widest character. With a picture, the
        // picture's width minus the whole caption's horizontal width is added.
        w = m_widestChar + m_mL + m_mR + 2 * c + (pic ? pw - text.width() : 0);
        h = m_charHeights + m_mT + m_mB + c + ph;
    }
    // Negative sizes are clamped to 0.
    resize(std::max(0, px(w)), std::max(0, px(h)));
    m_fitting = false;
}

// ---- drawing -------------------------------------------------------------

void Caption::redraw()
{
    // Order matters: updateShape reads m_image, so the copy must come between drawing and masking.
    drawCaption();
    m_image = m_face->image();
    updateShape();
    update();
}

void Caption::drawCaption()
{
    // The label clears its own background (no host fill).
    const gdi::HDC dc = m_face->begin(false);
    // Without a DC nothing is drawn and end() is not called; m_image then takes whatever the
    // surface still holds.
    if (!dc)
        return;
    SelectedFont f(dc, font());

    const gdi::HBRUSH back = gdi::CreateSolidBrush(translateColour(m_backColor));
    // Fills the whole widget in pixels; in transparent mode, pixels left in this colour are the
    // ones updateShape makes see-through.
    gdi::FillRect(dc, gdi::RECT{0, 0, width(), height()}, back);
    gdi::DeleteObject(back);
    // Any nonzero gradient type paints over the fill: type 2 in rows, every other type in columns.
    if (m_gradType != 0)
        fillGradient();

    const double x = m_mL;
    const double y = m_mT;
    // 0 normal, 1 reversed, 2 one character per row, 3 the same rows in reverse order; other types
    // draw only the background.
    switch (m_displayType) {
    case 0:
        drawTextAt(m_caption, x, y);
        break;
    case 1:
        drawTextAt(reversed(m_caption), x, y);
        break;
    case 2:
    case 3: {
        QStringList chars = characters(m_caption);
        if (m_displayType == 3)
            std::reverse(chars.begin(), chars.end());
        // The first row starts below the top margin plus the outline allowance.
        double row = m_mT + m_allowance;
        const double sw = double(width()) * T;
        for (const QString &c : chars) {
            const QSize s = textSizeTwips(c);
            // Each character is centred on its own: a 30 px wide label (450 twips) and a 120-twip
            // character give x = fix(225 - 60) = 165.
            drawTextAt(c, fix(sw / 2 - s.width() / 2.0), row);
            row += s.height();
        }
        break;
    }
    default:
        break;
    }
    m_face->end();
}

void Caption::textOut(const QString &text, double x, double y, ColourRef colour)
{
    const gdi::HDC dc = m_face->dc();
    gdi::SetTextColor(dc, translateColour(colour));
    // A transparent background mode draws only the glyphs, so several passes can layer shadow,
    // outline and body.
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::TextOut(dc, px(x), px(y), text);
}

void Caption::drawTextAt(const QString &text, double x, double y)
{
    const ColourRef savedFore = m_foreColor;
    // Sets the margins before they are used below; the second call at the end draws the frame
    // again over any text that ran into it.
    drawBorders();

    const double sw = double(width()) * T;
    const double sh = double(height()) * T;
    const QSize ts = textSizeTwips(text);
    const double tw = ts.width();
    const double th = ts.height();
    const bool pic = m_iconIm->hasPicture();
    const double pw = pic ? double(m_iconIm->width()) * T : 0.0;

    double X = 0;
    double Y = 0;
    if (m_vertical) {
        // Vertical rows keep the caller's position, moved right by the picture's width.
        X = pw + x;
        Y = y;
    } else {
        switch (m_align) {
        case 0:
            X = pw + x;
            // Left aligned and centred vertically: sh 285 and th 195 give Y = fix(142.5 - 97.5) =
            // 45.
            Y = fix(sh / 2 - th / 2);
            break;
        case 1:
            if (!m_shadowed) {
                X = fix(sw / 2 - tw / 2) + pw / 2;
                Y = fix(sh / 2 - th / 2);
            } else {
                // With a shadow, 45 twips of width and 30 of height are left out of the box before
                // centring, so the shadow fits inside it.
                X = fix((sw - 45) / 2 - tw / 2) + pw / 2;
                Y = fix((sh - 30) / 2 - th / 2);
            }
            break;
        case 2:
            // The outline moves the text one pixel right and draws one more
            // around it: a right-aligned text leaves room for both, or its
            // last column is cut off at the edge.
            if (!m_shadowed) {
                // Example: sw 690, tw 600, allowance 30, x 30 gives X = 60 - 30 = 30.
                X = fix(sw - tw - m_allowance) - x;
                Y = fix(sh / 2 - th / 2);
            } else {
                X = fix(sw - tw - m_allowance) - x - 45;
                Y = fix(sh / 2 - th / 2) - 30;
            }
            break;
        default:
            // Other alignment values use the caller's position, moved right by the picture's
            // width.
            X = pw + x;
            Y = y;
            break;
        }
    }

    const bool enabled = isEnabled();
    const ColourRef outline = enabled ? m_outColor : kGrey;
    // The shadow is drawn 3 px down and right and before the outline and body, so they cover it; a
    // disabled label has no shadow.
    if (enabled && m_shadowed)
        textOut(text, X + 45, Y + 45, kGrey);
    if (m_outlined) {
        if (!m_vertical) {
            // Horizontal outlined text moves one pixel right and down; vertical rows are centred
            // by their caller and do not move.
            X += T;
            Y += T;
        }
        // Small letters leave one or two pixels between their strokes: an
        // outline drawn into the diagonals too fills those gaps and closes
        // the letters' counters, so below kFullOutlineFromPx the outline
        // takes only the four sides.
        static const int around[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        // Example: 195 twips is 13 px, so four sides; 270 twips is 18 px, so all eight.
        const int ways = th / T < kFullOutlineFromPx ? 4 : 8;
        for (int k = 0; k < ways; ++k)
            textOut(text, X + around[k][0] * T, Y + around[k][1] * T, outline);
    }
    // A see-through caption draws its body in the back colour, which a transparent label then
    // masks out, leaving only the outline.
    ColourRef body = m_captionTransparent ? m_backColor : m_inColor;
    if (!enabled)
        body = kDisabledBody;
    textOut(text, X, Y, body);

    if (pic) {
        const double ph = double(m_iconIm->height()) * T;
        // The picture goes at the left margin, its middle at the top margin plus half the height.
        m_iconIm->move(px(m_mL), px(m_mT + sh / 2 - ph / 2));
    }
    m_foreColor = savedFore;
    drawBorders();
}

void Caption::drawBorders()
{
    const FrameStyle *style = frameStyle(m_borders);
    if (!style)
        return; // other values keep the margins and draw nothing
    // The margins are set even without a DC, so fitting gets them.
    m_mL = m_mT = m_mR = m_mB = style->margin;
    const gdi::HDC dc = m_face->dc();
    if (!dc)
        return;
    const int w = width();
    const int h = height();
    for (int k = 0; k < int(style->rings.size()); ++k) {
        const Ring &r = style->rings[std::size_t(k)];
        // Ring k is inset k pixels on every side.
        const int right = w - 1 - k;
        const int bottom = h - 1 - k;
        // Top and left (the end point of a line is not drawn), then bottom and
        // right, which take the two corners they share with top and left.
        line(dc, systemColourRef(r.topLeft), {QPoint(k, bottom), QPoint(k, k), QPoint(right, k)});
        line(dc, systemColourRef(r.bottomRight), {QPoint(right, k), QPoint(right, bottom), QPoint(k - 1, bottom)});
    }
}

void Caption::fillGradient()
{
    const gdi::HDC dc = m_face->dc();
    const double sw = double(width()) * T;
    const double sh = double(height()) * T;
    // Inner size less two left or two top margins; drawBorders makes all four margins equal.
    const double wi = sw - 2.0 * m_mL;
    const double hi = sh - 2.0 * m_mT;
    ColourRef s = translateColour(m_gradStart);
    ColourRef e = translateColour(m_gradEnds);
    if (m_gradSwap)
        std::swap(s, e);
    const bool vertical = m_gradType == 2;
    // The divisor includes one margin, so the ratio t/d stays below 1 and the end colour is only
    // approached: with wi 600 and mL 30, d is 630 and the last step (t 586) gives about 0.93.
    const double d = vertical ? hi + m_mT : wi + m_mL;
    const double span = vertical ? hi : wi;
    // Stops a division by zero when the inner area is empty.
    if (d <= 0)
        return;
    // One line per pixel, starting 1 twip in; the swap above only reverses the direction.
    for (double t = 1; t <= span; t += T) {
        const auto mix = [&](int a, int b) { return roundEven(a + (b - a) * t / d); };
        const ColourRef c = rgbRef(mix(redOf(s), redOf(e)), mix(greenOf(s), greenOf(e)), mix(blueOf(s), blueOf(e)));
        if (vertical)
            line(dc, c, {QPoint(px(m_mL), px(m_mT + t)), QPoint(px(m_mL + wi), px(m_mT + t))});
        else
            line(dc, c, {QPoint(px(m_mL + t), px(m_mT)), QPoint(px(m_mL + t), px(m_mT + hi))});
    }
}

void Caption::updateShape()
{
    // Without transparency, or with nothing drawn yet, the whole widget is opaque.
    if (!m_transparent || m_image.isNull()) {
        clearMask();
        return;
    }
    // Every pixel still in the back colour lets the host show through.
    const QImage &face = m_image;
    const QColor back = toQColor(m_backColor);
    QRegion shape(QBitmap::fromImage(face.createMaskFromColor(back.rgb(), Qt::MaskInColor)));
    // The picture's rectangle is always part of the shape, so the picture stays visible.
    if (m_iconIm->hasPicture())
        shape += m_iconIm->geometry();
    // An empty mask would mean "no mask" (all opaque): keep a region outside
    // the widget instead, so that the label shows nothing.
    setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
}

// ---- events --------------------------------------------------------------

void Caption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void Caption::resizeEvent(QResizeEvent *)
{
    // A host's resize redraws the face at the new size; resizes done by fitting leave it to their
    // caller.
    if (!m_fitting)
        redraw();
}

void Caption::changeEvent(QEvent *e)
{
    // The base handler runs first, so isEnabled() and font() already hold the new state when
    // redraw runs.
    QWidget::changeEvent(e);
    if (m_fitting)
        return; // applying stored properties; they fit and draw at the end
    if (e->type() == QEvent::EnabledChange) {
        changed("Enabled");
        redraw();
    } else if (e->type() == QEvent::FontChange) {
        changed("Font");
        // A new font changes the text extents, so the label refits before redrawing.
        fitToContent();
        redraw();
    }
}

void Caption::mouseFrom(QMouseEvent *e, QPoint offset, int kind)
{
    // Example: a click at (4,2) on a picture element placed at (2,3) gives (6,5) px, reported as
    // (90,75) twips.
    const QPointF p = e->position() + QPointF(offset);
    const float x = float(p.x() * T);
    const float y = float(p.y() * T);
    const int shift = shiftCode(e->modifiers());
    switch (kind) {
    case 0:
        // A new press clears the flag, so a single click after a double click still raises Click.
        m_afterDoubleClick = false;
        emit MouseDown(mouseButtonCode(e->button()), shift, x, y);
        break;
    case 1:
        emit MouseMove(mouseButtonsMask(e->buttons()), shift, x, y);
        break;
    case 2:
        emit MouseUp(mouseButtonCode(e->button()), shift, x, y);
        // The release that ends a double click raises no second click.
        if (!m_afterDoubleClick && e->button() == Qt::LeftButton)
            emit Click();
        m_afterDoubleClick = false;
        break;
    case 3:
        // Qt sends press, release, double click and release; this flag keeps the final release
        // from raising Click.
        m_afterDoubleClick = true;
        emit DblClick();
        break;
    }
}

// The label's own events need no offset.
void Caption::mousePressEvent(QMouseEvent *e) { mouseFrom(e, QPoint(), 0); }
void Caption::mouseMoveEvent(QMouseEvent *e) { mouseFrom(e, QPoint(), 1); }
void Caption::mouseReleaseEvent(QMouseEvent *e) { mouseFrom(e, QPoint(), 2); }
void Caption::mouseDoubleClickEvent(QMouseEvent *e) { mouseFrom(e, QPoint(), 3); }

} // namespace controls
