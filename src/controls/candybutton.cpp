/*
 * Draws and runs a push button whose face is painted with GDI-style calls into an off-screen
 * surface (m_wdc) and copied to the widget in paintEvent. DrawButton is the one drawing path: it
 * turns any state into the checked face when m_checked is set, clears to the host's background,
 * paints the face for m_style (classic, flat, the candy family or gel) and ends with
 * DrawIconWCaption, which lays out picture and caption and closes the surface. For styles 2 to 7,
 * ApplyShape turns the corner radius into a widget mask and an inner region that the candy painter
 * uses to find border pixels; it runs on resize, show and before each hooked paint. Hover and
 * leave come from subclass hooks, presses and clicks from Qt's mouse and Enter key events, and
 * stored properties from one key table, with m_ready holding off drawing while they are read.
 */
#include "controls/candybutton.h"

#include "controls/accessibility.h"
#include "controls/input.h"

#include "controls/fonts.h"
#include "controls/storedkeys.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace controls {

using namespace gdi;

namespace {
constexpr ColourRef kWhite = 0xFFFFFF;
constexpr ColourRef kBlack = 0;
// The disabled candy face: this base with white as its bright colour; the caption grey below goes
// with it.
constexpr ColourRef kDisabledBase = rgbRef(192, 192, 176);
constexpr ColourRef kDisabledCaption = rgbRef(96, 96, 96);

int clampInt(int v, int lo, int hi)
{
    // When hi is below lo, a value above hi returns hi: clampInt(16, 1, 0) is 0, which
    // cornerRadius then raises to 1.
    return v < lo ? lo : (v > hi ? hi : v);
}

struct Rgb {
    int r, g, b;
};

// One step t of a gradient band from s to e.
ColourRef bandColour(Rgb s, Rgb e, double t)
{
    // Linear from s at t = 0 to e at t = 1, each component rounded and clamped to 0..255; t = 1/3
    // from 236 to 214 gives 236 - 22/3 = 228.67, so 229.
    auto comp = [t](int a, int b) { return clampInt(roundEven(t * b + a - t * a), 0, 255); };
    return rgbRef(comp(s.r, e.r), comp(s.g, e.g), comp(s.b, e.b));
}

bool isEnterKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Drawing helpers over a DC: each makes and releases its own pen or brush.
void line(HDC dc, int x1, int y1, int x2, int y2, ColourRef c)
{
    // The previous object goes back into the DC before the pen is deleted, so the DC never holds a
    // deleted pen; each call costs one pen create and delete.
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void fill(HDC dc, const RECT &r, ColourRef c)
{
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, r, brush);
    DeleteObject(brush);
}

// The frame of the classic shape: dots, corner lines and edges, corner by corner.
void classicFrame(HDC dc, int W, int H, ColourRef dot, ColourRef corner, ColourRef edge)
{
    // Callers pass W and H as the last pixel column and row (width() - 1, height() - 1). Each
    // corner gets two dots one pixel off it and a diagonal in the corner colour, with straight
    // edges between the corners.
    SetPixel(dc, 0, 1, dot);
    SetPixel(dc, 1, 0, dot);
    line(dc, 0, 2, 2, 0, corner);
    line(dc, 2, 0, W - 2, 0, edge);
    SetPixel(dc, W - 1, 0, dot);
    SetPixel(dc, W, 1, dot);
    line(dc, W - 2, 0, W, 2, corner);
    line(dc, W, 2, W, H - 2, edge);
    SetPixel(dc, W, H - 1, dot);
    SetPixel(dc, W - 1, H, dot);
    line(dc, W, H - 2, W - 2, H, corner);
    line(dc, W - 2, H, 2, H, edge);
    SetPixel(dc, 1, H, dot);
    SetPixel(dc, 0, H - 1, dot);
    line(dc, 2, H, 0, H - 2, corner);
    line(dc, 0, H - 2, 0, 2, edge);
}

// The inner rim of the classic look on focus (blue) or hover (warm).
void classicRim(HDC dc, int W, int H, Rgb row1, Rgb row2, Rgb sideEnd, Rgb rowH2, Rgb rowH1)
{
    // The top two and bottom two rows take fixed colours; between them the side bands, columns
    // 0..3 on the left and W - 2..W on the right, grade from row2 toward sideEnd by y / H, which
    // stays below 1, so they never reach sideEnd fully.
    line(dc, 0, 1, W, 1, rgbRef(row1.r, row1.g, row1.b));
    line(dc, 0, 2, W, 2, rgbRef(row2.r, row2.g, row2.b));
    for (int y = 3; y <= H - 3; ++y) {
        const ColourRef c = bandColour(row2, sideEnd, H ? double(y) / H : 0.0);
        line(dc, 0, y, 3, y, c);
        line(dc, W - 2, y, W, y, c);
    }
    line(dc, 0, H - 2, W, H - 2, rgbRef(rowH2.r, rowH2.g, rowH2.b));
    line(dc, 0, H - 1, W, H - 1, rgbRef(rowH1.r, rowH1.g, rowH1.b));
}

double fraction(int num, int den)
{
    // A zero denominator gives 0, for buttons too short to have a middle band.
    return den ? double(num) / den : 0.0;
}

} // namespace

CandyButton::CandyButton(QWidget *parent)
    : QWidget(parent)
{
    installAccessibility(); // a push button named by its caption
    setFocusPolicy(Qt::StrongFocus);
    // The widget promises to paint every pixel itself, so Qt skips clearing it before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(gdi::stripPrefix(m_caption));
    if (parent)
        setFont(parent->font());
    // Drawing is allowed from here; DrawButton returns at once while m_ready is false.
    m_ready = true;
    // Every button here runs in a live window: it hears its own messages from
    // the start, whether or not stored properties are read later.
    startHooks();
}

CandyButton::~CandyButton()
{
    // The hooks go first so that no hook callback can run against a half-destroyed button; the
    // inner region and picture handles are freed after.
    m_hooks.sc_UnSubclassAll();
    releaseInnerShape();
    releasePicture();
}

// ---- stored properties -----------------------------------------------------

QFont CandyButton::hostFont() const
{
    // The default for the Font key.
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// Every stored key once, in the order a new definition lists them. The first
// keys are left out at their defaults; the last eight are always written.
const StoredKeys<CandyButton> &CandyButton::storedKeys()
{
    using D = Defaults;
    using K = StoredKey<CandyButton>;
    constexpr auto Always = K::Save::Always;
    static const StoredKeys<CandyButton> keys{
        K::make<storedkind::Flag>(u"Enabled", D::enabled, &QWidget::isEnabled, &QWidget::setEnabled),
        K::make<storedkind::Font>(u"Font", &CandyButton::hostFont, &QWidget::font,
                                  [](CandyButton &b, const QFont &f) { b.setFont(f); }),
        K::member<storedkind::Text>(u"Caption", D::caption(), &CandyButton::m_caption),
        K::flag(u"IconHighLite", D::iconHighLite, &CandyButton::m_iconHighLite),
        K::colour(u"IconHighLiteColor", D::iconHighLiteColor, &CandyButton::m_iconHighLiteColor),
        K::flag(u"CaptionHighLite", D::captionHighLite, &CandyButton::m_captionHighLite),
        K::colour(u"CaptionHighLiteColor", D::captionHighLiteColor, &CandyButton::m_captionHighLiteColor),
        K::colour(u"ForeColor", D::foreColor, &CandyButton::m_foreColor),
        K::make<storedkind::Picture>(
            u"Picture", QByteArray(), [](const CandyButton &b) { return b.m_pictureBytes; },
            [](CandyButton &b, const QByteArray &v) {
                // Reading the Picture key rebuilds the drawn handle from the bytes at once.
                b.m_pictureBytes = v;
                b.loadPicture();
            }),
        K::integer(u"PictureAlignment", D::pictureAlignment, &CandyButton::m_pictureAlignment),
        K::integer(u"Style", D::style, &CandyButton::m_style),
        K::flag(u"Checked", D::checked, &CandyButton::m_checked, Always),
        K::colour(u"ColorButtonHover", D::colorHover, &CandyButton::m_colorHover, Always),
        K::colour(u"ColorButtonUp", D::colorUp, &CandyButton::m_colorUp, Always),
        K::colour(u"ColorButtonDown", D::colorDown, &CandyButton::m_colorDown, Always),
        K::make<storedkind::Int>(
            u"BorderBrightness", D::borderBrightness, [](const CandyButton &b) { return b.m_borderBrightness; },
            [](CandyButton &b, const qint32 &v) { b.m_borderBrightness = clampInt(v, -100, 100); }, Always),
        K::colour(u"ColorBright", D::colorBright, &CandyButton::m_colorBright, Always),
        K::flag(u"DisplayHand", D::displayHand, &CandyButton::m_displayHand, Always),
        K::integer(u"ColorScheme", D::colorScheme, &CandyButton::m_colorScheme, Always),
    };
    return keys;
}

void CandyButton::ReadProperties(const PropertyBag &bag)
{
    // QWidget::setEnabled and setFont, called by the keys, raise change events that reach
    // DrawButton; with m_ready false those draws are skipped until every key is in.
    m_ready = false;
    storedKeys().read(*this, bag);
    setAccessibleName(gdi::stripPrefix(m_caption));
    // The hand cursor is applied only here, which is why setDisplayHand waits for the next read.
    setCursor(m_displayHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A no-op when the constructor already hooked the button; otherwise another try.
    startHooks();
    m_ready = true;
    // Shape before drawing: the candy painter reads m_radius and the inner region that ApplyShape
    // sets.
    ApplyShape();
    DrawButton(StateUp);
}

void CandyButton::WriteProperties(PropertyBag &bag) const { storedKeys().write(*this, bag); }

// ---- property setters --------------------------------------------------------

void CandyButton::notifyChanged()
{
    emit PropertyChanged();
}

void CandyButton::setCaption(const QString &caption)
{
    // Equal values return early with no event or redraw; a new caption also renames the button for
    // accessibility.
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(gdi::stripPrefix(caption));
    notifyChanged();
    // Every setter redraws in the up state; DrawButton turns that into the checked face when
    // m_checked is set.
    DrawButton(StateUp);
}

void CandyButton::setForeColor(ColourRef c)
{
    if (c == m_foreColor)
        return;
    m_foreColor = c;
    notifyChanged();
    DrawButton(StateUp);
}

void CandyButton::setPicture(const QByteArray &bytes)
{
    if (bytes == m_pictureBytes)
        return;
    m_pictureBytes = bytes;
    // The new bytes are decoded before the redraw so the picture appears in it.
    loadPicture();
    notifyChanged();
    DrawButton(StateUp);
}

void CandyButton::setPictureAlignment(int a)
{
    if (a == m_pictureAlignment)
        return;
    m_pictureAlignment = a;
    notifyChanged();
    DrawButton(StateUp);
}

void CandyButton::setStyle(int style)
{
    if (style == m_style)
        return;
    m_style = style;
    notifyChanged();
    // A style change reshapes first: the mask and radius depend on the style.
    ApplyShape();
    DrawButton(StateUp);
}

void CandyButton::setChecked(bool c)
{
    if (c == m_checked)
        return;
    m_checked = c;
    notifyChanged();
    // Unchecking returns to the hover face while the mouse is over the button, else to the up
    // face.
    DrawButton(c ? StateChecked : (m_over ? StateHover : StateUp));
}

void CandyButton::setColorScheme(int scheme)
{
    struct Scheme {
        ColourRef up, hover, down, bright;
    };
    static const Scheme schemes[] = {
        {rgbRef(0, 0, 0), rgbRef(64, 64, 64), rgbRef(128, 128, 128), rgbRef(64, 64, 64)},
        {rgbRef(96, 144, 208), rgbRef(0, 96, 224), rgbRef(80, 128, 169), rgbRef(250, 250, 255)},
        {rgbRef(0, 0, 128), rgbRef(0, 0, 160), rgbRef(0, 0, 240), rgbRef(0, 0, 255)},
        {rgbRef(128, 0, 0), rgbRef(160, 0, 0), rgbRef(240, 0, 0), rgbRef(255, 0, 0)},
        {rgbRef(0, 128, 0), rgbRef(0, 160, 0), rgbRef(0, 192, 0), rgbRef(0, 255, 0)},
        {rgbRef(128, 128, 0), rgbRef(160, 160, 0), rgbRef(192, 192, 0), rgbRef(255, 255, 0)},
    };
    // Schemes 1 to 6 load the four colours from row scheme - 1 (scheme 3 reads row 2); 0 or any
    // other value keeps the current colours but is stored as given.
    if (scheme >= 1 && scheme <= 6) {
        const Scheme &s = schemes[scheme - 1];
        m_colorUp = s.up;
        m_colorHover = s.hover;
        m_colorDown = s.down;
        m_colorBright = s.bright;
    }
    m_colorScheme = scheme;
    notifyChanged();
    DrawButton(StateUp);
}

// Any custom colour leaves the scheme, even when the value is the same.
void CandyButton::colourChanged(ColourRef &field, ColourRef value)
{
    // A custom colour always drops the scheme to 0. Only an unchanged value with no scheme active
    // is silent; setting scheme 2's own up colour again still reports a change and redraws,
    // because the scheme ends.
    const bool same = field == value && m_colorScheme == 0;
    field = value;
    m_colorScheme = 0;
    if (same)
        return;
    notifyChanged();
    DrawButton(StateUp);
}

void CandyButton::setColorButtonUp(ColourRef c) { colourChanged(m_colorUp, c); }
void CandyButton::setColorButtonHover(ColourRef c) { colourChanged(m_colorHover, c); }
void CandyButton::setColorButtonDown(ColourRef c) { colourChanged(m_colorDown, c); }
void CandyButton::setColorBright(ColourRef c) { colourChanged(m_colorBright, c); }

void CandyButton::setBorderBrightness(int b)
{
    b = clampInt(b, -100, 100);
    if (b == m_borderBrightness)
        return;
    m_borderBrightness = b;
    notifyChanged();
    DrawButton(StateUp);
}

void CandyButton::setIconHighLite(bool v)
{
    // The highlight setters do not redraw: these values are used only for the hover face, which
    // the next hover draws.
    if (v != m_iconHighLite) {
        m_iconHighLite = v;
        notifyChanged();
    }
}

void CandyButton::setIconHighLiteColor(ColourRef c)
{
    if (c != m_iconHighLiteColor) {
        m_iconHighLiteColor = c;
        notifyChanged();
    }
}

void CandyButton::setCaptionHighLite(bool v)
{
    if (v != m_captionHighLite) {
        m_captionHighLite = v;
        notifyChanged();
    }
}

void CandyButton::setCaptionHighLiteColor(ColourRef c)
{
    if (c != m_captionHighLiteColor) {
        m_captionHighLiteColor = c;
        notifyChanged();
    }
}

void CandyButton::setDisplayHand(bool v)
{
    // Takes effect the next time the stored properties are read.
    m_displayHand = v;
}

// ---- colour arithmetic -------------------------------------------------------

void CandyButton::GetRGB(int &r, int &g, int &b, ColourRef Color)
{
    // translateColour resolves the value first; the result holds red in the low byte, then green,
    // then blue.
    const ColourRef c = translateColour(Color);
    r = int(c & 255);
    g = int((c >> 8) & 255);
    b = int((c >> 16) & 255);
}

ColourRef CandyButton::BlendColors(ColourRef Color1, ColourRef Color2, int Percentage)
{
    // Percentage is clamped to 0..100 and moves each component from Color1 toward Color2; integer
    // division truncates toward zero, so a red of 200 toward 0 at 25 gives 200 - 50 = 150, and at
    // 33 gives 200 - 66 = 134.
    const int p = clampInt(Percentage, 0, 100);
    int r1, g1, b1, r2, g2, b2;
    GetRGB(r1, g1, b1, Color1);
    GetRGB(r2, g2, b2, Color2);
    return rgbRef(r1 + ((r2 - r1) * p) / 100, g1 + ((g2 - g1) * p) / 100, b1 + ((b2 - b1) * p) / 100);
}

// ---- shape -------------------------------------------------------------------

int CandyButton::cornerRadius(int style, int W, int H)
{
    // Styles 2, 4 and 5 round by half the height plus one, limited to half the width; 3 uses a
    // fixed 12; 6 and 7 use a third and a quarter. At 100 x 30, style 2 gives 16, style 6 gives
    // 10, style 7 gives 8. Styles 0, 1 and others return 0, a square button.
    int r;
    switch (style) {
    case 2:
    case 4:
    case 5: r = clampInt(H / 2 + 1, 1, W / 2); break;
    case 3: r = 12; break;
    case 6: r = clampInt(H / 3, 1, W / 3); break;
    case 7: r = clampInt(H / 4 + 1, 1, W / 4); break;
    default: return 0;
    }
    return std::max(r, 1);
}

bool CandyButton::InShape(int x, int y, int x0, int y0, int wd, int hd, int r)
{
    // The box starts at (x0, y0) and is wd by hd; x and y are tested relative to it. The strict
    // interior away from the corners is in at once, the four corner squares are tested against a
    // circle of radius r, and the straight edges are in when strictly within the box, so the box's
    // first and last columns are always out.
    const int dx = x - x0;
    const int dy = y - y0;
    auto circle = [r](int a, int b) {
        const int d = r * r - a * a;
        // a is the horizontal distance from the corner circle's centre; a point is in when its
        // vertical distance from the centre, |b - r|, is below the rounded half-chord sqrt(r² -
        // a²). With r = 4, a = -4 gives chord 0 and is out; a = -3 is in for |b - r| < 3 (sqrt 7
        // rounds to 3).
        return d >= 0 && std::abs(b - r) < roundEven(std::sqrt(double(d)));
    };
    if (r < dx && dx < wd - r && r < dy && dy < hd - r)
        return true;
    if (dx < r && dy <= r)
        return circle(dx - r, dy);
    if (dx > wd - r && dy <= r)
        return circle(dx - wd + r, dy);
    // The bottom corners shift dy by hd - 2r, so the same test sees their centre row as r.
    if (dx < r && dy >= hd - r)
        return circle(dx - r, dy - hd + 2 * r);
    if (dx > wd - r && dy >= hd - r)
        return circle(dx - wd + r, dy - hd + 2 * r);
    return 0 < dx && dx < wd && 0 < dy && dy < hd;
}

QRegion CandyButton::shapeRegion(int x0, int y0, int wd, int hd, int r)
{
    // Row runs of passing pixels.
    QRegion region;
    // The scan covers every pixel from 0 up to the box's far edges, not from x0, y0, and InShape
    // rejects those before the box. Each row adds one-pixel-high rectangles per run of passing
    // pixels, and x == right forces the last run closed.
    const int right = x0 + wd;
    const int bottom = y0 + hd;
    for (int y = 0; y < bottom; ++y) {
        int runStart = -1;
        for (int x = 0; x <= right; ++x) {
            const bool in = x < right && InShape(x, y, x0, y0, wd, hd, r);
            if (in && runStart < 0)
                runStart = x;
            if (!in && runStart >= 0) {
                region += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return region;
}

void CandyButton::releaseInnerShape()
{
    if (m_innerShape) {
        DeleteObject(m_innerShape);
        m_innerShape = 0;
    }
}

void CandyButton::ApplyShape()
{
    releaseInnerShape();
    // Styles 0 and 1, and values outside 2..7, are rectangular: the mask is cleared only when one
    // was set.
    if (m_style < 2 || m_style > 7) {
        if (!m_shape.isEmpty()) {
            m_shape = QRegion();
            clearMask();
        }
        return;
    }
    const int W = width();
    const int H = height();
    m_radius = cornerRadius(m_style, W, H);
    const QRegion shape = shapeRegion(0, 0, W, H, m_radius);
    // Compared with both the cached shape and the widget's actual mask, so a mask changed
    // elsewhere is restored too.
    if (shape != m_shape || mask() != shape) {
        m_shape = shape;
        setMask(shape); // the same mask again would redraw for nothing
    }
    // The inner shape, one pixel in from each side with the same radius, tells paintCandy which
    // pixels are border; it is rebuilt on every call since the size may have changed.
    m_innerShape = CreateRegionFromQRegion(shapeRegion(1, 1, W - 2, H - 2, m_radius));
}

// ---- hooks -------------------------------------------------------------------

void CandyButton::startHooks()
{
    // Runs once; m_hooked stays false when the tracking call is missing or subclassing fails, so
    // the button then draws no hover face and the next ReadProperties tries again.
    if (m_hooked)
        return;
    // Leave notifications need the platform's tracking call under one of its names.
    if (!ApiExported(QStringLiteral("TrackMouseEvent"), QStringLiteral("User32"))
        && !ApiExported(QStringLiteral("_TrackMouseEvent"), QStringLiteral("Comctl32")))
        return;
    if (!m_hooks.sc_Subclass(this, 0, 1))
        return;
    m_hooked = true;
    // Paint is hooked before the platform's handling so the shape is renewed before the window
    // paints; move and leave are handled after.
    m_hooks.sc_HookMsg(this, wm::Paint, MSG_BEFORE);
    m_hooks.sc_HookMsg(this, wm::MouseMove, MSG_AFTER);
    m_hooks.sc_HookMsg(this, wm::MouseLeave, MSG_AFTER);
}

void CandyButton::HookCallback(bool before, bool &, qint32 &, QWidget *, int message, qint64 wParam, qint64 lParam,
                               qint32 &)
{
    if (before) {
        if (message == wm::Paint)
            ApplyShape();
        return;
    }
    if (message == wm::MouseMove) {
        // A move with exactly the left-button flag set, or while already over, is ignored, so
        // MouseEnter fires once per visit.
        if (wParam == MK_LBUTTON || m_over)
            return;
        const int x = pointParamX(lParam);
        const int y = pointParamY(lParam);
        // Only strictly inside counts: the outermost column and row of pixels do not start a
        // hover.
        if (0 < x && x < width() && 0 < y && y < height()) {
            m_over = true;
            // The leave request makes the platform send the leave message that ends the visit and
            // clears m_over.
            RequestMouseLeave(this);
            emit MouseEnter();
            DrawButton(StateHover);
        }
    } else if (message == wm::MouseLeave) {
        // A checked button keeps its checked face after the pointer leaves.
        m_over = false;
        emit MouseLeave();
        if (!m_checked)
            DrawButton(m_focused ? StateFocused : StateUp);
    }
}

// ---- input -------------------------------------------------------------------

void CandyButton::handleMouseDown(int button, int shift, int x, int y)
{
    // A press marks the button focused, so the release draws the focused face when the pointer has
    // left.
    m_focused = true;
    DrawButton(StateDown);
    emit MouseDown(button, shift, x, y);
}

void CandyButton::handleMouseUp(int button, int shift, int x, int y)
{
    // The release redraws only unchecked buttons: the hover face when the pointer is over, else
    // the focused face.
    if (!m_checked) {
        if (m_over)
            DrawButton(StateHover);
        else if (m_focused)
            DrawButton(StateFocused);
    }
    emit MouseUp(button, shift, x, y);
}

void CandyButton::mousePressEvent(QMouseEvent *e)
{
    if (!isEnabled())
        return;
    // A fresh press clears the double-click mark so its release can click.
    m_afterDoubleClick = false;
    const QPoint p = e->position().toPoint();
    handleMouseDown(mouseButtonCode(e->button()), shiftCode(e->modifiers()), p.x(), p.y());
}

void CandyButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (!isEnabled())
        return;
    const QPoint p = e->position().toPoint();
    handleMouseUp(mouseButtonCode(e->button()), shiftCode(e->modifiers()), p.x(), p.y());
    // The platform reports a click for the left button released over the control,
    // but not for the release that ends a double click.
    const bool click = e->button() == Qt::LeftButton && rect().contains(p) && !m_afterDoubleClick;
    m_afterDoubleClick = false;
    if (click)
        emit Click();
}

void CandyButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!isEnabled() || e->button() != Qt::LeftButton)
        return;
    // Marks the double click so the release that follows raises no Click; the face goes down again
    // for the second press.
    m_afterDoubleClick = true;
    DrawButton(StateDown);
    emit DblClick();
}

void CandyButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!isEnabled())
        return;
    const QPoint p = e->position().toPoint();
    const int button = mouseButtonsMask(e->buttons());
    emit MouseMove(button, shiftCode(e->modifiers()), p.x(), p.y());
    // Dragging outside the widget with button code 1 held drops the hover and draws the resting
    // face.
    if (button == 1 && (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())) {
        m_over = false;
        DrawButton(StateUp);
    }
}

void CandyButton::keyPressEvent(QKeyEvent *e)
{
    if (!isEnabled() || !isEnterKey(e)) {
        QWidget::keyPressEvent(e);
        return;
    }
    // A held key repeats no press: one down and one up per keystroke.
    if (!e->isAutoRepeat()) {
        m_enterDown = true;
        // Enter is played as a press of button code 1 at (0, 0), and its release below as the
        // matching release plus Click.
        handleMouseDown(1, 0, 0, 0);
    }
}

void CandyButton::keyReleaseEvent(QKeyEvent *e)
{
    if (!isEnabled() || !isEnterKey(e)) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    // Only the release of a press this button received is a click: the key
    // that closed a message box is released after the focus came back here.
    if (e->isAutoRepeat() || !m_enterDown)
        return;
    m_enterDown = false;
    handleMouseUp(1, 0, 0, 0);
    emit Click();
}

void CandyButton::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    m_focused = true;
    // The focused face is drawn only when nothing outranks it: a checked or hovered face stays;
    // update() repaints for the dotted ring.
    if (isEnabled() && !m_checked && !m_over)
        DrawButton(StateFocused);
    update(); // the focus ring
}

void CandyButton::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    m_focused = false;
    // A key still held when focus leaves cannot click later.
    m_enterDown = false;
    if (isEnabled() && !m_checked)
        DrawButton(StateUp);
    update();
}

void CandyButton::resizeEvent(QResizeEvent *)
{
    // The shape depends on the size, so resizing and showing both reshape before redrawing.
    ApplyShape();
    DrawButton(StateUp);
}

void CandyButton::showEvent(QShowEvent *)
{
    ApplyShape();
    DrawButton(StateUp);
}

void CandyButton::changeEvent(QEvent *e)
{
    // Enabling changes the face and caption colours and a font change moves the caption, so both
    // redraw; the base handler still runs.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) {
        notifyChanged();
        DrawButton(StateUp);
    }
    QWidget::changeEvent(e);
}

void CandyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The finished surface is copied first; the focus ring goes over it.
    m_wdc.paint(p);
    // The keyboard focus is marked on top of the face (the glossy styles draw
    // the focused face like the resting one): a dotted ring inside the edge,
    // light on dark faces and dark on light ones.
    if (hasFocus() && isEnabled() && width() > 8 && height() > 8) {
        // The centre pixel stands for the face colour: lightness under 128 takes the light ring,
        // else the dark one.
        const QColor face = QColor::fromRgb(m_wdc.image().pixel(width() / 2, height() / 2));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(face.lightness() < 128 ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 170), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by 3.5 px, so its radius is capped at half the height minus 3 to fit
        // the smaller rectangle.
        const qreal radius = qMin(height() / 2 - 3, m_radius);
        p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), radius, radius);
    }
}

// ---- drawing -----------------------------------------------------------------

std::optional<ColourRef> CandyButton::hostBackColor() const
{
    const QWidget *host = parentWidget();
    // Without a parent there is no host colour; DrawButton then falls back to the system button
    // face.
    if (!host)
        return std::nullopt;
    return fromQColor(host->palette().color(host->backgroundRole()));
}

ColourRef CandyButton::baseColour(int state) const
{
    switch (state) {
    case StateHover: return m_colorHover;
    case StateDown:
    case StateChecked: return m_colorDown;
    default: return m_colorUp;
    }
}

void CandyButton::DrawButton(int state)
{
    // Checked overrides whatever state was asked for.
    if (m_checked)
        state = StateChecked;
    if (!m_ready)
        return;
    // Rendering the host behind the control here would send the host's
    // pending events to its children from inside this one's redraw (and
    // cost a host repaint per hover), so the face is cleared to the host's
    // colour instead.
    m_dc = m_wdc.begin(false);
    // No surface means no drawing: the previous face stays.
    if (!m_dc)
        return;
    m_surfaceW = m_wdc.width();
    m_surfaceH = m_wdc.height();
    // Corners outside the shape keep this colour, so they match what is behind the button.
    fill(m_dc, RECT{0, 0, m_surfaceW, m_surfaceH}, hostBackColor().value_or(systemColour(SysButtonFace)));
    // Styles outside 0..7 leave just the background, with caption and picture still drawn over it.
    switch (m_style) {
    case 0: paintClassic(state); break;
    case 1: paintFlat(state); break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: paintCandy(state); break;
    case 6: paintGel(state); break;
    default: break;
    }
    DrawIconWCaption(state);
}

void CandyButton::paintClassic(int state)
{
    HDC dc = m_dc;
    const int W = width() - 1;
    const int H = height() - 1;
    if (auto bg = hostBackColor())
        fill(dc, RECT{0, 0, m_surfaceW, m_surfaceH}, *bg);
    // Raised look for every state but down: a gradient from white to a warm pale over all rows but
    // the last three, then four darker rows at the bottom. Down turns it over: dark at the top,
    // pale at the bottom.
    if (state != StateDown) {
        for (int y = 0; y <= H - 3; ++y)
            line(dc, 1, y, W, y, bandColour({255, 255, 255}, {236, 235, 230}, fraction(y, H - 3)));
        for (int i = 0; i <= 3; ++i)
            line(dc, 0, H - 4 + i, W, H - 4 + i, bandColour({236, 235, 230}, {214, 208, 197}, i / 3.0));
    } else {
        for (int i = 0; i <= 3; ++i)
            line(dc, 0, 1 + i, W, 1 + i, bandColour({209, 204, 193}, {229, 228, 221}, i / 3.0));
        for (int y = 4; y <= H - 4; ++y)
            line(dc, 0, y, W, y, bandColour({229, 228, 221}, {226, 226, 218}, fraction(y, H - 6)));
        for (int i = 0; i <= 4; ++i)
            line(dc, 0, H - 4 + i, W, H - 4 + i, bandColour({226, 226, 218}, {242, 241, 238}, i / 3.0));
    }
    // Focus draws a blue rim, hover a warm one; both lie under the frame, which is drawn last.
    if (state == StateFocused)
        classicRim(dc, W, H, {206, 231, 255}, {188, 212, 246}, {137, 173, 228}, {137, 173, 228}, {105, 130, 238});
    else if (state == StateHover)
        classicRim(dc, W, H, {255, 240, 202}, {253, 216, 137}, {248, 178, 48}, {248, 178, 48}, {229, 151, 0});
    classicFrame(dc, W, H, rgbRef(122, 149, 168), rgbRef(37, 87, 131), rgbRef(0, 60, 116));
}

void CandyButton::paintFlat(int state)
{
    HDC dc = m_dc;
    const int W = width() - 1;
    const int H = height() - 1;
    if (auto bg = hostBackColor())
        fill(dc, RECT{0, 0, m_surfaceW, m_surfaceH}, *bg);
    struct Look {
        Rgb top0, top1, mid1, bottom1;
        ColourRef dot, corner, edge;
    };
    static const Look down{{220, 218, 209}, {231, 230, 224}, {225, 224, 216}, {235, 234, 229},
                           rgbRef(215, 215, 204), rgbRef(179, 179, 168), rgbRef(157, 157, 146)};
    static const Look hover{{254, 254, 253}, {252, 252, 249}, {238, 237, 229}, {215, 210, 198},
                            rgbRef(232, 232, 221), rgbRef(216, 216, 205), rgbRef(206, 206, 195)};
    // The flat style shows only the host background at rest or on focus; checked, down and hover
    // draw a face.
    if (state == StateUp || state == StateFocused)
        return;
    // Checked: a white interior in a pale frame.
    if (state == StateChecked) {
        fill(dc, RECT{1, 1, W, H}, kWhite);
        classicFrame(dc, W, H, rgbRef(203, 213, 214), rgbRef(152, 175, 190), rgbRef(122, 152, 175));
        return;
    }
    const Look &k = state == StateDown ? down : hover;
    for (int i = 0; i <= 3; ++i)
        line(dc, 0, 1 + i, W, 1 + i, bandColour(k.top0, k.top1, i / 3.0));
    for (int y = 4; y <= H - 4; ++y)
        line(dc, 0, y, W, y, bandColour(k.top1, k.mid1, fraction(y, H - 6)));
    for (int i = 0; i <= 3; ++i)
        line(dc, 0, H - 4 + i, W, H - 4 + i, bandColour(k.mid1, k.bottom1, i / 3.0));
    classicFrame(dc, W, H, k.dot, k.corner, k.edge);
}

std::optional<CandyButton::CandyParams> CandyButton::candyParams(int style, int W, int H, int R)
{
    // Styles 0, 1, 6 and others have no candy parameters, and paintCandy then draws no face. For
    // style 3, glowH grows with the height: 100 - 700 / H is 72 at H = 25 and is capped at 80 from
    // H = 35; H = 0 takes 80.
    const int gx = roundEven(W / 2.0);
    switch (style) {
    case 2: return CandyParams{50, R / 2, 1, W + 2 * R, roundEven(1.1 * R), R / 2, 300, 60, gx, H, 120};
    case 3: {
        const int glowH = H ? std::min(100 - 700 / H, 80) : 80;
        return CandyParams{70, R / 3, 0, W + 2 * R, 12, 10, 200, glowH, gx, H, 130};
    }
    case 4: return CandyParams{70, R / 3 - 1, 0, W + 2 * R, R, R / 2, 200, 70, gx, H, 130};
    case 5: return CandyParams{40, -1 - R / 2, -R, W + 2 * R, R + 1, R, 60, 60, gx, H, 130};
    case 7:
        return CandyParams{50, roundEven(R / 2.0), 2, W - R, R + 1, roundEven(R / 2.0), 60, 60, gx,
                           roundEven(H / 2.0), 100};
    default: return std::nullopt;
    }
}

void CandyButton::paintGlow(ColourRef base, ColourRef bright, const CandyParams &p)
{
    const int W = width();
    const int H = height();
    // The glow is a stack of filled ellipses around the glow centre, each smaller than the last,
    // until the rectangle is empty. The longer axis shrinks faster: at 100 x 30 with 60 percent
    // each way, cx = 60 and cy = 18, so dx = roundEven(3.33) = 3 and dy = 1; the 36-pixel height
    // runs out after 18 ellipses.
    const int cx = roundEven(W * p.glowWidthPct / 100.0);
    const int cy = roundEven(H * p.glowHeightPct / 100.0);
    // A zero size would leave nothing to draw and divide by zero in the step ratios.
    if (cx <= 0 || cy <= 0)
        return;
    RECT r{p.glowCentreX - cx, p.glowCentreY - cy, p.glowCentreX + cx, p.glowCentreY + cy};
    const double stepX = cy < cx ? double(cx) / cy : 1.0;
    const double stepY = cy < cx ? 1.0 : double(cy) / cx;
    const int dx = roundEven(stepX);
    const int dy = roundEven(stepY);
    // The null pen leaves the ellipses without outlines.
    HGDIOBJ oldPen = SelectObject(m_dc, GetStockObject(NULL_PEN));
    ColourRef colour = base;
    int n = 1;
    while (!r.isEmpty()) {
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ oldBrush = SelectObject(m_dc, brush);
        Ellipse(m_dc, r.left, r.top, r.right, r.bottom);
        SelectObject(m_dc, oldBrush);
        DeleteObject(brush);
        r.left += dx;
        r.right -= dx;
        r.top += dy;
        r.bottom -= dy;
        ++n;
        // Ellipse n lies glowStep * n / cy percent of the way from base toward bright, clamped at
        // 100 by BlendColors: with glowStep 300 and cy 18, the second ellipse is 33 percent of the
        // way.
        colour = BlendColors(base, bright, roundEven(double(p.glowStep) * n / cy));
    }
    SelectObject(m_dc, oldPen);
}

void CandyButton::paintCandy(int state)
{
    const int W = width();
    const int H = height();
    // The floor of 1 keeps the shine blend's division by R valid.
    const int R = std::max(m_radius, 1);
    const auto params = candyParams(m_style, W, H, R);
    if (!params)
        return;
    const CandyParams &p = *params;
    ColourRef base = baseColour(state);
    ColourRef bright = m_colorBright;
    if (!isEnabled()) {
        base = kDisabledBase;
        bright = kWhite;
    }
    // Positive brightness mixes the border toward white, negative toward black by the magnitude:
    // -30 is 30 percent toward black.
    const ColourRef border = m_borderBrightness >= 0 ? BlendColors(base, kWhite, m_borderBrightness)
                                                     : BlendColors(base, kBlack, -m_borderBrightness);
    // The shine is a rounded rectangle region; the corner value is doubled to give the corner
    // ellipse's size.
    HRGN shine = CreateRoundRectRgn(p.shineLeft, p.shineTop, p.shineRight, p.shineBottom, 2 * p.shineCorner,
                                    2 * p.shineCorner);
    // Base fill, then glow, then the per-pixel pass over the left half mirrored to the right.
    fill(m_dc, RECT{0, 0, W, H}, base);
    paintGlow(base, bright, p);
    int startX = 0;
    // Row by row from the left edge to the centre: pixels outside the inner shape take the border
    // colour, mirrored at W - x; the first pixel inside both the inner shape and the shine draws
    // one line across the row, white blended toward base by y * shineStrength / R percent, and
    // ends the row. Inner pixels outside the shine keep the glow. With R = 16 and strength 130,
    // row 8 is 65 percent base.
    for (int y = 0; y <= H; ++y) {
        const int firstX = startX;
        startX = 0;
        for (int x = firstX; x <= W / 2; ++x) {
            if (!m_innerShape || !PtInRegion(m_innerShape, x, y)) {
                SetPixel(m_dc, x, y, border);
                SetPixel(m_dc, W - x, y, border);
            } else if (PtInRegion(shine, x, y)) {
                line(m_dc, x, y, W - x + 1, y, BlendColors(kWhite, base, (y * p.shineStrength) / R));
                startX = 1; // the row after a shine line is scanned from column 1
                break;
            }
        }
    }
    DeleteObject(shine);
}

void CandyButton::paintGel(int state)
{
    // W and H are the last pixel column and row, never negative.
    const int W = std::max(roundEven(width() - 1.0), 0);
    const int H = std::max(roundEven(height() - 1.0), 0);
    const int R = std::max(m_radius, 1);
    const ColourRef base = baseColour(state);
    // The gel border is the base half-way to black.
    const ColourRef border = BlendColors(kBlack, base, 50);
    const int lensR = (2 * R) / 3;
    ColourRef shineColour = kWhite;
    for (int y = 0; y <= H; ++y) {
        // Above row R the shine fades from white toward base by up to 30 percent (R = 10, row 5:
        // 15 percent); below it keeps the last value.
        if (y < R)
            shineColour = BlendColors(kWhite, base, (y * 30) / R);
        // v is the distance from the middle row in percent: 0 at the centre, 100 at the top and
        // bottom rows; with H = 20, row 5 gives 50. The body blends base toward the bright colour
        // by v, lightest at the edges.
        const int v = H ? std::abs(((2 * y - H) * 100) / H) : 0;
        for (int x = 0; x <= W / 2; ++x) {
            // Body pixels are those in the shape inset by one; the shine is where lens A, near the
            // top, is not covered by lens B, placed R / 2 lower, leaving a band along the top.
            // Pixels in the full shape but not the inset take the border.
            if (InShape(x, y, 1, 1, W - 2, H - 2, R)) {
                const bool lensA = InShape(x, y, 4, 2, W - R, 2 * R - 1, lensR);
                const bool lensB = InShape(x, y, 4, R / 2, W - R, 2 * R - 1, lensR);
                const ColourRef c = (lensB || !lensA) ? BlendColors(base, m_colorBright, v) : shineColour;
                SetPixel(m_dc, x, y, c);
                SetPixel(m_dc, W - x, y, c);
            } else if (InShape(x, y, 0, 0, W, H, R)) {
                SetPixel(m_dc, x, y, border);
                SetPixel(m_dc, W - x, y, border);
            }
        }
    }
}

// ---- picture and caption -------------------------------------------------------

void CandyButton::releasePicture()
{
    // Icons and bitmaps are freed by different calls, which the flag chooses between.
    if (m_picture) {
        if (m_pictureIsIcon)
            DestroyIcon(m_picture);
        else
            DeleteObject(m_picture);
    }
    m_picture = 0;
    m_pictureIsIcon = false;
    m_pictureW = m_pictureH = 0;
}

void CandyButton::loadPicture()
{
    releasePicture();
    if (m_pictureBytes.isEmpty())
        return;
    QImage img;
    // Bytes Qt cannot decode leave the button without a picture.
    if (!img.loadFromData(m_pictureBytes) || img.isNull())
        return; // a picture of another kind is not drawn
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width();
    const int h = img.height();
    HDC screen = CreateCompatibleDC(0);
    std::uint8_t *bits = nullptr;
    // The negative height makes the DIB top-down, so row y of the image is row y of the DIB; rows
    // are copied at 4 bytes per pixel.
    HBITMAP colour = CreateDIBSection(screen, makeBitmapInfo(w, -h, 32), DIB_RGB_COLORS, &bits);
    DeleteDC(screen);
    if (!colour)
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + std::size_t(y) * w * 4, img.constScanLine(y), std::size_t(w) * 4);
    // Icon files keep their icon nature (drawn with transparency); everything
    // else is a bitmap.
    const bool icon = m_pictureBytes.size() >= 4 && m_pictureBytes[0] == 0 && m_pictureBytes[1] == 0
                      && m_pictureBytes[2] == 1 && m_pictureBytes[3] == 0;
    if (icon) {
        // The icon takes the colour bitmap with a 1-bit mask; on failure m_picture stays 0 and
        // m_pictureIsIcon false.
        HBITMAP maskBmp = CreateBitmap(w, h, 1, 1);
        ICONINFO info;
        info.hbmColor = colour;
        info.hbmMask = maskBmp;
        m_picture = CreateIconIndirect(info);
        DeleteObject(maskBmp);
        DeleteObject(colour);
        m_pictureIsIcon = m_picture != 0;
    } else {
        m_picture = colour;
    }
    // The size is kept only for a handle that exists; DrawIconWCaption lays out a missing picture
    // as 0 by 0.
    if (m_picture) {
        m_pictureW = w;
        m_pictureH = h;
    }
}

void CandyButton::drawPicture(int state, int x, int y, int w, int h)
{
    if (!m_picture)
        return;
    // Disabled draws the picture greyed; hover with IconHighLite draws it as a single-colour shape
    // in the highlight colour; everything else draws it as is.
    if (!isEnabled()) {
        DrawStateImage(m_dc, 0, m_picture, x, y, w, h, DSS_DISABLED);
    } else if (state == StateHover && m_iconHighLite) {
        HBRUSH brush = CreateSolidBrush(translateColour(m_iconHighLiteColor));
        DrawStateImage(m_dc, brush, m_picture, x, y, w, h, DSS_MONO);
        DeleteObject(brush);
    } else {
        DrawStateImage(m_dc, 0, m_picture, x, y, w, h, DSS_NORMAL);
    }
}

void CandyButton::DrawIconWCaption(int vState)
{
    if (!m_dc)
        return;
    // A GDI font is made from the widget font for each draw and deleted at the end.
    HFONT font = CreateFontFromQFont(this->font());
    HGDIOBJ oldFont = SelectObject(m_dc, font);
    const int pw = m_picture ? m_pictureW : 0;
    const int ph = m_picture ? m_pictureH : 0;
    int tw = 0, th = 0;
    if (!m_caption.isEmpty()) {
        // Measured as shown, without the prefix marks.
        const SIZE s = GetTextExtentPoint32(m_dc, gdi::stripPrefix(m_caption));
        tw = s.cx;
        th = s.cy;
    }
    const int SW = width();
    const int SH = height();
    // The side margin for left and right pictures is the corner radius, or 8 for a square button.
    const int side = m_radius > 0 ? m_radius : 8;
    int px = 0, py = 0, cx = 0, cy = 0;
    // Alignment 0 puts the picture above the caption, 1 the caption above the picture, 2 and 3 the
    // picture at the left or right margin with the caption centred; other values leave everything
    // at (0, 0). At height 40 with a 16-pixel picture and 12-pixel text, 0 gives the picture y = 7
    // and the caption y = 22; 1 gives the caption y = 6 and the picture y = 19.
    switch (m_pictureAlignment) {
    case 0:
        px = (SW - pw) / 2 + 1;
        py = (SH - (ph + th)) / 2 + 1;
        cx = std::abs(SW / 2 - tw / 2);
        cy = std::abs(SH / 2 + ph / 2 - th / 2);
        break;
    case 1:
        px = (SW - pw) / 2;
        py = (SH - (ph - th)) / 2 + 1;
        cx = std::abs(SW / 2 - tw / 2);
        cy = std::abs(SH / 2 - (ph + th) / 2);
        break;
    case 2:
    case 3:
        px = m_pictureAlignment == 2 ? side : SW - side - pw;
        py = (SH - ph) / 2 + 1;
        cx = std::abs(SW / 2 - tw / 2);
        cy = std::abs(SH / 2 - th / 2);
        break;
    default: break;
    }
    // Down shifts picture and caption one pixel right and down, for a pressed look.
    if (vState == StateDown) {
        ++px;
        ++py;
        ++cx;
        ++cy;
    }
    if (!m_caption.isEmpty()) {
        SetBkMode(m_dc, TRANSPARENT);
        if (isEnabled()) {
            const ColourRef colour = vState == StateHover && m_captionHighLite ? m_captionHighLiteColor : m_foreColor;
            SetTextColor(m_dc, translateColour(colour));
            DrawStateText(m_dc, cx, cy, m_caption, DSS_NORMAL);
        } else {
            // The disabled caption is drawn twice: white one pixel down and right, then grey in
            // place, giving an embossed look.
            SetTextColor(m_dc, kWhite);
            DrawStateText(m_dc, cx + 1, cy + 1, m_caption, DSS_NORMAL);
            // The embossed look in a grey that reads at 3:1 or better on the pale
            // disabled face, where the system's shadow grey nearly vanishes.
            SetTextColor(m_dc, kDisabledCaption);
            DrawStateText(m_dc, cx, cy, m_caption, DSS_NORMAL);
        }
    }
    // The picture is drawn after the caption and covers it where they overlap.
    drawPicture(vState, px, py, pw, ph);
    SelectObject(m_dc, oldFont);
    DeleteObject(font);
    // Show the image.
    m_wdc.end();
    m_face = m_wdc.image();
}

WindowButton::WindowButton(QWidget *parent)
    : CandyButton(parent)
{
    // A preset: font substitutions are installed before asking for Tahoma 9, then a white caption,
    // scheme 1 and style 3 (fixed 12-pixel corners); each setter redraws, as m_ready is already
    // true from the base constructor.
    installFontSubstitutions();
    setFont(makeFont(QStringLiteral("Tahoma"), 9));
    setForeColor(0xFFFFFF);
    setColorScheme(1);
    setStyle(3);
}

} // namespace controls
