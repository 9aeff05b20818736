/*
 * Runs the "Image Source" page. It builds the page's controls at fixed twip positions and loads a
 * picture from a file dialog, the clipboard or a drop into the preview control ucAlphaImage1. It
 * then describes that picture either as a sorted list of icon entries in cboIcon or as a size and
 * format line in lblFormat; the two share one place on the page. A load goes HidePreview, load,
 * DescribeImage, then ShowPreview when there is no entry list, and marks the page changed. The
 * control chosen by SelectionChanged receives nothing until ApplyChanges copies the preview's
 * source bytes and chosen entry to it.
 */
#include "imagesourcepage.h"

#include "platform/picture/clipboard.h"
#include "platform/twips.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>

namespace skineditor {

namespace {

using platform::kTwipsPerPixel;
using platform::px;
using platform::twipRect;

// The page and the frame of the preview, in twips.
constexpr int kPageWidth = 4800, kPageHeight = 3600;
constexpr int kFrameLeft = 150, kFrameTop = 210, kFrameWidth = 2880, kFrameHeight = 2880;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The leading number of a text, spaces inside it ignored ("8 b" reads 8).
int leadingNumber(QStringView s)
{
    // Digits are added until the first other character, spaces and tabs skipped; the loop stops
    // once v passes 99999, so v * 10 + 9 never goes beyond 999999 and the int cannot overflow.
    int v = 0;
    for (QChar c : s) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (!isDigit(c) || v > 99999)
            break;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

QString qtFilter(const FileFilter &f)
{
    // Turns the ';' list into the space-separated list Qt's dialog expects: {"JPGs",
    // "*.jpg;*.jpeg"} gives "JPGs (*.jpg *.jpeg)".
    return f.description + QStringLiteral(" (") + QString(f.pattern).replace(QLatin1Char(';'), QLatin1Char(' '))
           + QLatin1Char(')');
}

QString realChooser(QWidget *owner, const FileRequest &request)
{
    QStringList filters;
    for (const FileFilter &f : request.filters)
        filters << qtFilter(f);
    // An existing file is required; nothing is added to a recent-files list.
    return QFileDialog::getOpenFileName(owner, request.title, QString(), filters.join(QStringLiteral(";;")));
}

} // namespace

const QList<FileFilter> &imageFileFilters()
{
    // "*gif" (no dot) is kept: it matches every name ending in gif, which
    // includes the .gif files the list is meant to show.
    static const QList<FileFilter> filters = {
        {QStringLiteral("All Images"), QStringLiteral("*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png")},
        {QStringLiteral("Bitmaps"), QStringLiteral("*.bmp")},
        {QStringLiteral("GIFs"), QStringLiteral("*.gif")},
        {QStringLiteral("Icons and Cursors"), QStringLiteral("*.ico;*.cur")},
        {QStringLiteral("JPGs"), QStringLiteral("*.jpg;*.jpeg")},
        {QStringLiteral("Meta Files"), QStringLiteral("*.wmf;*.emf")},
        {QStringLiteral("PNGs"), QStringLiteral("*.png")},
        {QStringLiteral("All Files"), QStringLiteral("*.*")},
    };
    return filters;
}

QString iconItemText(const imaging::c32bppDIB::IconSize &entry)
{
    // Three digits, zero-padded, so that SelectedIconSize can read width and height at fixed
    // places: 16 x 16 at 8 bits with 256 colours gives "016x016 {8 bit, 256 colors}".
    const auto three = [](int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
    QString colours;
    // entry[3] is compared as an unsigned 32-bit value; three values get a name, and any other is
    // printed as a colour count.
    switch (std::uint32_t(entry[3])) {
    case 0xFF000000u: colours = QStringLiteral("True Color}"); break;
    case 0xFFFFFFFFu: colours = QStringLiteral("True Color Alpha}"); break;
    case 0x00FFFF00u: colours = QStringLiteral("High Color}"); break;
    default: colours = QString::number(entry[3]) + QStringLiteral(" colors}");
    }
    return three(entry[0]) + QLatin1Char('x') + three(entry[1]) + QStringLiteral(" {") + QString::number(entry[2])
           + QStringLiteral(" bit, ") + colours;
}

int iconSortKey(const imaging::c32bppDIB::IconSize &entry)
{
    // For example, 16 x 16 at 8 bits gives 264 and 32 x 32 at 32 bits gives 1056, so larger sizes
    // sort later and depth orders the entries of one size.
    return entry[0] * entry[1] + entry[2]; // at most 256 x 256 + 32
}

QString formatText(int imageType, bool alpha)
{
    switch (imageType) {
    case imaging::Bitmap: return QStringLiteral("Bitmap or JPG file");
    case imaging::Metafile:
    case imaging::EnhancedMetafile: return QStringLiteral("Windows Meta File");
    case imaging::AlphaBitmap:
    case imaging::PremultipliedBitmap: return QStringLiteral("Alpha Bitmap");
    case imaging::Gif: return alpha ? QStringLiteral("Transparent GIF") : QStringLiteral("GIF file");
    case imaging::Png: return QStringLiteral("PNG file");
    default: return QString();
    }
}

ppgSourceImage::ppgSourceImage(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Image Source"));
    setFixedSize(px(kPageWidth), px(kPageHeight));
    setAcceptDrops(true);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setGeometry(twipRect(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));

    // The preview is a control on a page that the designer shows: design mode.
    ucAlphaImage1 = new controls::aicAlphaImage(this, false);
    ucAlphaImage1->setObjectName(QStringLiteral("ucAlphaImage1"));
    ucAlphaImage1->setGeometry(twipRect(480, 600, 2175, 2055));
    ucAlphaImage1->setKeepOriginalFormat(true);
    // Hidden until ShowPreview has sized and centred it inside the frame.
    ucAlphaImage1->hide();

    const auto button = [this](const char *name, const QString &text, int top) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(twipRect(3090, top, 1605, 480));
        return b;
    };
    cmdBrowse = button("cmdBrowse", QStringLiteral("Browse"), 915);
    cmdClipBoard = button("cmdClipBoard", QStringLiteral("From Clipboard"), 1500);
    Command1 = button("Command1", QStringLiteral("Clear Image"), 2100);

    cboIcon = new QComboBox(this);
    cboIcon->setObjectName(QStringLiteral("cboIcon"));
    cboIcon->setFont(QFont(QStringLiteral("Arial"), 8));
    cboIcon->setGeometry(twipRect(120, 3120, 2955, 330));
    // cboIcon and lblFormat sit on the same row near the page's bottom; DescribeImage and
    // clearDescription show only one of them at a time.
    cboIcon->hide();

    lblFormat = new QLabel(this);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    lblFormat->setGeometry(twipRect(165, 3120, 4605, 345));

    connect(cmdBrowse, &QPushButton::clicked, this, &ppgSourceImage::cmdBrowse_Click);
    connect(cmdClipBoard, &QPushButton::clicked, this, &ppgSourceImage::cmdClipBoard_Click);
    connect(Command1, &QPushButton::clicked, this, &ppgSourceImage::Command1_Click);
    // activated: only the user's choice; the page's own selection calls the
    // handler itself.
    connect(cboIcon, &QComboBox::activated, this, [this] { cboIcon_Click(); });
}

void ppgSourceImage::setChanged(bool on)
{
    // The signal is sent on every call, even when the mark does not move.
    m_changed = on;
    emit changedMarked(on);
}

// ---- preview -------------------------------------------------------------------

void ppgSourceImage::HidePreview()
{
    ucAlphaImage1->hide();
    // Clearing here means anything read from the preview must be taken before this call, as
    // cboIcon_Click does.
    ucAlphaImage1->ClearImage();
}

void ppgSourceImage::ShowPreview()
{
    // The largest size the image may take is two pixels less than the frame each way;
    // shrink-to-fit makes GetImageScales return a W x H within it.
    const int w = px(kFrameWidth) - 2, h = px(kFrameHeight) - 2;
    int W = 0, H = 0;
    ucAlphaImage1->GetImageScales(W, H, controls::aicAlphaImage::ScaleMethodShrinkToFit, w, h);
    // No image or a zero size: the preview stays hidden.
    if (W < 1 || H < 1)
        return;
    // Centres the image in the frame in twips: the frame's free space (its size minus the image's
    // size in twips) is split evenly on both sides, then converted back to pixels.
    const int left = kFrameLeft + (kFrameWidth - W * kTwipsPerPixel) / 2;
    const int top = kFrameTop + (kFrameHeight - H * kTwipsPerPixel) / 2;
    ucAlphaImage1->setGeometry(px(left), px(top), W, H);
    ucAlphaImage1->show();
}

// ---- description ---------------------------------------------------------------

void ppgSourceImage::clearDescription()
{
    // The label stays shown, empty, as the description of no image.
    cboIcon->hide();
    cboIcon->clear();
    lblFormat->clear();
    lblFormat->show();
}

bool ppgSourceImage::DescribeImage()
{
    const imaging::c32bppDIB &surface = ucAlphaImage1->GetSourceSurface();
    std::vector<imaging::c32bppDIB::IconSize> entries;
    const int n = surface.SourceIconSizes(entries);
    if (n > 0) {
        lblFormat->hide();
        cboIcon->clear();
        // Each entry is inserted so the list stays in ascending key order, which leaves the
        // largest entry on the last row.
        for (const auto &entry : entries) {
            const int key = iconSortKey(entry);
            int at = 0;
            while (at < cboIcon->count() && cboIcon->itemData(at).toInt() <= key)
                ++at; // before the first larger key: equal keys keep file order
            cboIcon->insertItem(at, iconItemText(entry), key);
        }
        cboIcon->show();
    } else {
        // A 640 x 480 PNG, for example, reads "640 x 480 - PNG file".
        lblFormat->setText(QString::number(surface.Width()) + QStringLiteral(" x ") + QString::number(surface.Height())
                           + QStringLiteral(" - ") + formatText(surface.ImageType(), surface.Alpha()));
        cboIcon->hide();
        cboIcon->clear();
        lblFormat->show();
    }
    // Selects the largest entry and decodes it through cboIcon_Click, which also marks the page
    // changed; SelectionChanged clears that mark again afterwards.
    if (cboIcon->count() > 0) {
        cboIcon->setCurrentIndex(cboIcon->count() - 1);
        cboIcon_Click();
    }
    // A single entry leaves nothing to choose, so the list is disabled then.
    cboIcon->setEnabled(cboIcon->count() > 1);
    return cboIcon->count() > 0;
}

void ppgSourceImage::SelectedIconSize(int &Width, int &Height, int &Depth) const
{
    Width = Height = Depth = 0;
    if (cboIcon->isHidden() || cboIcon->currentIndex() < 0)
        return;
    const QString text = cboIcon->currentText();
    // Reads the numbers back from the row text iconItemText wrote: width from the first three
    // characters, height from the three after the 'x', depth from the three after '{'; "016x016 {8
    // bit, 256 colors}" gives 16, 16 and 8.
    Width = leadingNumber(QStringView(text).left(3));
    Height = leadingNumber(QStringView(text).mid(4, 3));
    const qsizetype brace = text.indexOf(QLatin1Char('{'));
    if (brace >= 0)
        Depth = leadingNumber(QStringView(text).mid(brace + 1, 3));
}

// ---- choices -------------------------------------------------------------------

QString ppgSourceImage::ChooseImageFile()
{
    const FileRequest request{QStringLiteral("Select Image"), imageFileFilters()};
    // A chooser set by setFileChooser takes the real dialog's place; an empty name means
    // cancelled, and cmdBrowse_Click then loads nothing.
    return m_chooser ? m_chooser(request) : realChooser(this, request);
}

void ppgSourceImage::loadFile(const QString &name)
{
    // Set before loading, so a failed load also counts as a replacement, since the preview is
    // empty afterwards.
    m_replaced = true;
    HidePreview();
    // The preview's size is the wanted icon size.
    const bool ok = ucAlphaImage1->LoadImage_FromFile(name, ucAlphaImage1->width(), ucAlphaImage1->height());
    if (ok) {
        // When DescribeImage returns true it has already shown the preview through cboIcon_Click.
        if (!DescribeImage())
            ShowPreview();
    } else {
        clearDescription(); // no entries or size of an image that is gone
    }
    setChanged(true);
    // The decoder's error is read from the preview's surface only on failure; on success an empty
    // Error is sent.
    emit fileLoaded(name, ok, ok ? platform::Error() : ucAlphaImage1->GetSourceSurface().loadError());
}

void ppgSourceImage::cmdBrowse_Click()
{
    const QString name = ChooseImageFile();
    if (!name.isEmpty())
        loadFile(name);
}

void ppgSourceImage::cmdClipBoard_Click()
{
    using namespace platform;
    // Picture formats on the clipboard are pasted directly; without one, copied file names are
    // looked for below.
    if (ClipboardHasFormat(CF_BITMAP) || ClipboardHasFormat(CF_DIB) || ClipboardHasFormat(CF_ENHMETAFILE)
        || ClipboardHasFormat(CF_METAFILEPICT)) {
        HidePreview();
        m_replaced = true; // the preview is cleared even when the paste fails
        if (ucAlphaImage1->LoadImage_FromClipboard()) {
            // Describe the pasted picture too, so that the list or the label
            // never shows the previous image's entries or size.
            if (!DescribeImage())
                ShowPreview();
            // Only a successful paste marks the page changed; after a failed one the mark stays as
            // it was, though the preview is cleared.
            setChanged(true);
        } else {
            clearDescription();
        }
        return;
    }
    QStringList files;
    // Only the first pasted file name is loaded, and only when it is not empty.
    if (ucAlphaImage1->GetSourceSurface().GetPastedFileNames(files) > 0 && !files.first().isEmpty())
        loadFile(files.first());
}

void ppgSourceImage::OLEDragDrop(platform::DataObject &Data)
{
    // After this call Data.Files is read for the first dropped name.
    ucAlphaImage1->GetSourceSurface().GetDroppedFileNames(&Data);
    if (!Data.Files.isEmpty() && !Data.Files.first().isEmpty())
        loadFile(Data.Files.first());
}

void ppgSourceImage::Command1_Click()
{
    // A clear counts as a replacement: ApplyChanges then finds no bytes and clears the edited
    // control.
    m_replaced = true;
    HidePreview();
    clearDescription();
    setChanged(true);
}

void ppgSourceImage::cboIcon_Click()
{
    // The bytes are taken before HidePreview clears the preview's image; each entry is decoded
    // again from them at the chosen width, height and depth.
    imaging::ByteArray bytes;
    ucAlphaImage1->GetSourceBytes(bytes);
    HidePreview();
    int w = 0, h = 0, d = 0;
    SelectedIconSize(w, h, d);
    if (ucAlphaImage1->LoadImage_FromArray(bytes, w, h, d))
        ShowPreview();
    // Choosing an entry marks the page changed but leaves m_replaced as it is.
    setChanged(true);
}

// ---- designer events -----------------------------------------------------------

void ppgSourceImage::SelectionChanged(controls::aicAlphaImage *first)
{
    // A null selection only forgets the edited control; the preview and description stay as they
    // were.
    if (first) {
        HidePreview();
        m_edited = first;
        imaging::ByteArray bytes;
        // The control's own encoded bytes are loaded into the preview at the preview's size; a
        // control without bytes gives an empty preview and description.
        if (first->GetSourceBytes(bytes) && !bytes.empty()) {
            if (ucAlphaImage1->LoadImage_FromArray(bytes, ucAlphaImage1->width(), ucAlphaImage1->height())) {
                if (!DescribeImage())
                    ShowPreview();
            } else {
                clearDescription();
            }
        } else {
            ucAlphaImage1->ClearImage();
            clearDescription();
        }
    } else {
        m_edited = nullptr;
    }
    // Reset last, after DescribeImage may have set the changed mark through cboIcon_Click, so a
    // newly selected control starts unchanged.
    m_replaced = false;
    setChanged(false);
}

void ppgSourceImage::ApplyChanges()
{
    // m_edited is a QPointer, so a control that has been destroyed also reads as null here.
    if (!m_edited)
        return;
    imaging::ByteArray bytes;
    // Empty bytes, after Clear Image or a failed load, clear the control; otherwise the chosen
    // entry goes along, all 0 when no entry list is shown.
    if (ucAlphaImage1->GetSourceBytes(bytes) && !bytes.empty()) {
        int w = 0, h = 0, d = 0;
        SelectedIconSize(w, h, d);
        m_edited->LoadSourceBytes(bytes, w, h, d);
    } else {
        m_edited->ClearImage();
    }
    m_replaced = false;
    setChanged(false);
}

// ---- drops ---------------------------------------------------------------------

void ppgSourceImage::dragEnterEvent(QDragEnterEvent *e)
{
    // Only drags carrying URLs are accepted; whether they name files is checked at the drop.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void ppgSourceImage::dragMoveEvent(QDragMoveEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void ppgSourceImage::dropEvent(QDropEvent *e)
{
    platform::DataObject data = platform::DataObject::fromMimeData(*e->mimeData());
    // A drop without files is left unaccepted.
    if (data.Files.isEmpty())
        return;
    e->acceptProposedAction();
    OLEDragDrop(data);
}

} // namespace skineditor
