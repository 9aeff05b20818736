// The handle table, stock objects, drawing contexts, brushes, pens and colours.
#include "platform/gdi/gdi_p.h"

#include <QGuiApplication>
#include <QScreen>
#include <unordered_map>

namespace gdi {
namespace detail {

namespace {

// Stock objects sit at fixed ids below the first id handed out, so that a
// handle never names two objects: ids grow and are never reused.
constexpr HGDIOBJ kStockBase = 0x100;
// The stock range runs from 0x100 to 0x1FF, and isStock tests exactly this span; the system-colour
// brushes, at 0x120 up to 0x13E, fall inside it.
constexpr HGDIOBJ kStockBitmap = kStockBase + 0xFF;
// Far above the stock range, so no handle from insert ever tests as stock.
constexpr HGDIOBJ kFirstDynamic = 0x10000;
// System-colour brushes sit at offsets 0x20 and up. GetStockObject accepts only offsets below
// this, so it never hands them out.
constexpr int kSysBrushBase = 0x20;
// Matches the 31 entries of GetSysColor's table.
constexpr int kSysColours = 31;

// Every live object by handle, in the one instance table() builds on first use.
struct Table {
    std::unordered_map<HGDIOBJ, Object> objects;
    HGDIOBJ next = kFirstDynamic;

    Table()
    {
        // A stock index becomes an offset from kStockBase, the same sum GetStockObject computes.
        auto brush = [this](int id, COLORREF c, bool hollow = false) {
            objects.emplace(kStockBase + id, Brush{c, hollow});
        };
        brush(WHITE_BRUSH, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, RGB(192, 192, 192));
        brush(GRAY_BRUSH, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, RGB(64, 64, 64));
        brush(BLACK_BRUSH, 0);
        brush(NULL_BRUSH, 0, true);
        objects.emplace(kStockBase + WHITE_PEN, Pen{RGB(255, 255, 255), 1, false});
        objects.emplace(kStockBase + BLACK_PEN, Pen{0, 1, false});
        objects.emplace(kStockBase + NULL_PEN, Pen{0, 1, true});
        // Decoding into a surface makes a DC and so this table; a decoder run
        // without an application (a fuzzer, a tool) gets Qt's default font.
        const QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
        // Both stock fonts hold the same font.
        objects.emplace(kStockBase + SYSTEM_FONT, Font{font});
        objects.emplace(kStockBase + DEFAULT_GUI_FONT, Font{font});
        // One brush per system colour, kept for the life of the program.
        for (int i = 0; i < kSysColours; ++i)
            objects.emplace(kStockBase + kSysBrushBase + i, Brush{GetSysColor(i), false});
        // The 1x1 monochrome bitmap every new memory DC starts with.
        Bitmap b;
        // One pixel, stored as a zeroed four-byte row while it reports 1 bit per pixel.
        b.bits.reset(new std::uint8_t[4]());
        b.width = b.height = 1;
        b.stride = 4;
        b.reportedBpp = 1;
        // Stored at the top of the stock range, not at an index offset.
        objects.emplace(kStockBitmap, std::move(b));
    }
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

Object *lookup(HGDIOBJ h)
{
    // 0 is the null handle of every kind and never in the table.
    if (h == 0)
        return nullptr;
    auto &objects = table().objects;
    const auto it = objects.find(h);
    return it == objects.end() ? nullptr : &it->second;
}

HGDIOBJ insert(Object &&o)
{
    Table &t = table();
    if (t.next == 0)   // after four billion handles: start over above the stock ids
        t.next = kFirstDynamic;
    // Post-increment: the first handle handed out is 0x10000, the next 0x10001.
    const HGDIOBJ h = t.next++;
    t.objects.emplace(h, std::move(o));
    return h;
}

bool isStock(HGDIOBJ h) { return h >= kStockBase && h <= kStockBitmap; }

PixelView target(HDC dc)
{
    DC *d = get<DC>(dc);
    // Only a memory DC has pixels. A window DC, an unknown handle or a missing bitmap gives an
    // empty view.
    if (!d || !d->memory)
        return {};
    Bitmap *b = get<Bitmap>(d->bitmap);
    return b ? b->view() : PixelView{};
}

QRegion drawableArea(HDC dc, const PixelView &v)
{
    if (!v.valid())
        return {};
    QRegion area(0, 0, v.width, v.height);
    // For example, a 100x50 bitmap clipped to x 80..120 leaves the strip from x 80 to 99.
    if (DC *d = get<DC>(dc); d && d->clip)
        area &= *d->clip;
    return area;
}

// How many DCs hold the pen, brush or font.
static int selectedCount(HGDIOBJ h)
{
    int n = 0;
    // Walks the whole table; a DC holding the handle in two slots still counts once.
    for (auto &[id, o] : table().objects)
        if (DC *d = std::get_if<DC>(&o); d && (d->brush == h || d->pen == h || d->font == h))
            ++n;
    return n;
}

int countObjects()
{
    int n = 0;
    // Stock objects are never counted, so a fresh table reports 0.
    for (auto &[id, o] : table().objects)
        if (!isStock(id))
            ++n;
    return n;
}

void erase(HGDIOBJ h) { table().objects.erase(h); }

} // namespace detail

using namespace detail;

std::uint32_t GetObjectType(HGDIOBJ h)
{
    Object *o = lookup(h);
    if (!o)
        return 0;
    // The memory flag alone tells the two DC kinds apart.
    if (auto *d = std::get_if<DC>(o))
        return d->memory ? OBJ_MEMDC : OBJ_DC;
    if (std::holds_alternative<Bitmap>(*o))
        return OBJ_BITMAP;
    if (std::holds_alternative<Brush>(*o))
        return OBJ_BRUSH;
    if (std::holds_alternative<Pen>(*o))
        return OBJ_PEN;
    if (std::holds_alternative<Font>(*o))
        return OBJ_FONT;
    if (std::holds_alternative<Region>(*o))
        return OBJ_REGION;
    // Icons and any other kind report 0.
    return 0;
}

HGDIOBJ GetStockObject(int which)
{
    const HGDIOBJ h = kStockBase + HGDIOBJ(which);
    // For example, which 40 lands on a system-colour brush and still returns 0, as does any
    // negative index.
    return (which >= 0 && which < kSysBrushBase && lookup(h)) ? h : 0;
}

bool DeleteObject(HGDIOBJ h)
{
    Object *o = lookup(h);
    if (!o)
        return false;
    // A stock object reports success but stays in the table.
    if (isStock(h))
        return true;
    // DCs leave only through DeleteDC or ReleaseDC; icons are never removed here.
    if (std::holds_alternative<DC>(*o) || std::holds_alternative<Icon>(*o))
        return false;
    // A bitmap must be selected out, or its DC deleted, before it can go.
    if (auto *b = std::get_if<Bitmap>(o); b && b->selectedIn)
        return false;
    // A pen, brush or font still selected somewhere stays alive.
    if (selectedCount(h) > 0)
        return false;
    erase(h);
    return true;
}

int liveObjectCount() { return countObjects(); }

// ---- drawing contexts ---------------------------------------------------

static HDC newDC(bool memory)
{
    DC d;
    d.memory = memory;
    // A memory DC always holds a bitmap, the stock one to start with; a window DC holds none.
    d.bitmap = memory ? kStockBitmap : 0;
    d.brush = GetStockObject(WHITE_BRUSH);
    d.pen = GetStockObject(BLACK_PEN);
    d.font = GetStockObject(SYSTEM_FONT);
    return insert(std::move(d));
}

HDC GetDC(std::uintptr_t) { return newDC(false); }

int ReleaseDC(std::uintptr_t, HDC dc)
{
    DC *d = get<DC>(dc);
    // Memory DCs must go through DeleteDC; this answers 0 and leaves them.
    if (!d || d->memory)
        return 0;
    erase(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC dc)
{
    // 0 is accepted as no reference DC, but any other value must be a DC.
    if (dc != 0 && !get<DC>(dc))
        return 0;
    return newDC(true);
}

bool DeleteDC(HDC dc)
{
    DC *d = get<DC>(dc);
    if (!d)
        return false;
    // Frees the bitmap to be selected elsewhere or deleted. The stock bitmap never carries
    // selectedIn.
    if (Bitmap *b = get<Bitmap>(d->bitmap); b && !isStock(d->bitmap))
        b->selectedIn = 0;
    erase(dc);
    return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj)
{
    DC *d = get<DC>(dc);
    Object *o = lookup(obj);
    if (!d || !o)
        return 0;
    if (auto *b = std::get_if<Bitmap>(o)) {
        // A bitmap cannot go into a window DC.
        if (!d->memory)
            return 0;
        // A non-stock bitmap lives in one DC at a time, though reselecting it into its own DC
        // passes.
        if (!isStock(obj) && b->selectedIn && b->selectedIn != dc)
            return 0;
        const HGDIOBJ old = d->bitmap;
        if (old == obj)
            return old;
        // Releasing the old bitmap before marking the new one keeps each selectedIn naming exactly
        // one DC.
        if (Bitmap *ob = get<Bitmap>(old); ob && !isStock(old))
            ob->selectedIn = 0;
        if (!isStock(obj))
            b->selectedIn = dc;
        d->bitmap = obj;
        return old;
    }
    if (std::holds_alternative<Brush>(*o))
        return std::exchange(d->brush, obj);
    if (std::holds_alternative<Pen>(*o))
        return std::exchange(d->pen, obj);
    if (std::holds_alternative<Font>(*o))
        return std::exchange(d->font, obj);
    // Returns the region type cast to a handle, not a previous object.
    if (std::holds_alternative<Region>(*o))
        return HGDIOBJ(SelectClipRgn(dc, obj));
    return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, std::uint32_t type)
{
    DC *d = get<DC>(dc);
    if (!d)
        return 0;
    switch (type) {
    case OBJ_BITMAP: return d->bitmap;
    case OBJ_BRUSH: return d->brush;
    case OBJ_PEN: return d->pen;
    case OBJ_FONT: return d->font;
    default: return 0;
    }
}

COLORREF SetTextColor(HDC dc, COLORREF c)
{
    DC *d = get<DC>(dc);
    // Masks off the top byte: 0x12345678 is stored as 0x345678. An unknown DC gives CLR_INVALID.
    return d ? std::exchange(d->textColour, c & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetTextColor(HDC dc)
{
    DC *d = get<DC>(dc);
    return d ? d->textColour : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF c)
{
    DC *d = get<DC>(dc);
    return d ? std::exchange(d->bkColour, c & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetBkColor(HDC dc)
{
    DC *d = get<DC>(dc);
    return d ? d->bkColour : CLR_INVALID;
}
int SetBkMode(HDC dc, int mode)
{
    DC *d = get<DC>(dc);
    // Any other mode answers 0 and leaves the mode unchanged.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(d->bkMode, mode);
}
int GetBkMode(HDC dc)
{
    DC *d = get<DC>(dc);
    return d ? d->bkMode : 0;
}
int SetStretchBltMode(HDC dc, int mode)
{
    DC *d = get<DC>(dc);
    // Only modes from BLACKONWHITE to HALFTONE are accepted.
    if (!d || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(d->stretchMode, mode);
}
int GetStretchBltMode(HDC dc)
{
    DC *d = get<DC>(dc);
    return d ? d->stretchMode : 0;
}

static int regionType(const QRegion &r)
{
    // Empty gives NULLREGION, one rectangle SIMPLEREGION, more COMPLEXREGION.
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SelectClipRgn(HDC dc, HRGN rgn)
{
    DC *d = get<DC>(dc);
    if (!d)
        return ERROR;
    // A null region removes the clip and reports SIMPLEREGION.
    if (rgn == 0) {
        d->clip.reset();
        return SIMPLEREGION;
    }
    Region *r = get<Region>(rgn);
    if (!r)
        return ERROR;
    d->clip = r->region;   // a copy: the caller keeps its region
    return regionType(r->region);
}

int GetClipBox(HDC dc, RECT &out)
{
    // Zeroed first, so a failure leaves an empty rectangle.
    out = RECT{};
    DC *d = get<DC>(dc);
    if (!d)
        return ERROR;
    QRegion area;
    if (d->memory) {
        const PixelView v = target(dc);
        area = QRegion(0, 0, v.width, v.height);
    } else {
        // A window DC clips against the screen size.
        area = QRegion(0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    }
    if (d->clip)
        area &= *d->clip;
    const QRect b = area.boundingRect();
    if (!area.isEmpty())
        out = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return regionType(area);
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!get<DC>(dc))
        return 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    // The fallback sizes apply when there is no primary screen.
    case HORZRES: return screen ? screen->geometry().width() : 1024;
    case VERTRES: return screen ? screen->geometry().height() : 768;
    default: return 0;
    }
}

// ---- brushes, pens, colours ----------------------------------------------

HBRUSH CreateSolidBrush(COLORREF c) { return insert(Brush{c & 0xFFFFFF, false}); }

HPEN CreatePen(int style, int width, COLORREF c)
{
    if (style != PS_SOLID && style != PS_NULL)
        style = PS_SOLID;   // dashed styles draw solid here
    // A width below 1 becomes 1; PS_NULL sets the hollow flag.
    return insert(Pen{c & 0xFFFFFF, width < 1 ? 1 : width, style == PS_NULL});
}

COLORREF GetSysColor(int index)
{
    // The default desktop colour scheme.
    static const COLORREF colours[31] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
        RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240),
    };
    // Out-of-range indices give 0, which is black.
    return (index >= 0 && index < 31) ? colours[index] : 0;
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSysColours)
        return 0;
    // Computed without a lookup, the same sum the Table constructor used.
    return kStockBase + kSysBrushBase + HGDIOBJ(index);
}

COLORREF TranslateColor(std::uint32_t colour)
{
    // The high bit marks a system-colour index in the low byte: 0x80000005 gives GetSysColor(5).
    // Any other colour is masked to 24 bits.
    if (colour & 0x80000000u)
        return GetSysColor(int(colour & 0xFF));
    return colour & 0xFFFFFF;
}

} // namespace gdi
