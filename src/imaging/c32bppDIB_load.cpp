// The loading pipeline of the surface: files, byte arrays, resources, picture
// objects, handles, the clipboard and drops.
#include "imaging/c32bppDIB.h"

#include "imaging/bmp_parser.h"
#include "imaging/gif_parser.h"
#include "imaging/ico_parser.h"
#include "imaging/parsers.h"
#include "imaging/png/png_parser.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

// Encoded data shorter than this is never offered to the decoders.
constexpr std::int64_t kMinimumBytes = 57;

// Builds the Truncated error used by every early length rejection, e.g. a 40-byte file gives "40
// bytes are too few for an image (57 needed)".
platform::Error tooShort(std::int64_t size)
{
    return platform::Error(platform::ErrorCode::Truncated,
                           QStringLiteral("%1 bytes are too few for an image (%2 needed)")
                               .arg(size)
                               .arg(kMinimumBytes));
}

// The size of an open regular file; -1 for anything else (a device or pipe
// could be read for ever) or a file larger than an array may be.
std::int64_t regularFileSize(int fd)
{
    struct stat st {};
    // A negative descriptor and a failed fstat also give -1, so callers need only test for a
    // negative size.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX)
        return -1;
    return st.st_size;
}

// The whole file, from its start, in one read loop.
bool readWholeFile(int fd, ByteArray &out)
{
    const std::int64_t size = regularFileSize(fd);
    // The seek back to offset 0 is needed because the PNG decoder may already have read from this
    // descriptor and moved its position; the size comes from fstat, so a file that shrinks while
    // being read ends in the n == 0 case below.
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !out.resizeForOverwrite(std::size_t(size)))
        return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before the size fstat reported, or a read error: the half-filled array is
        // emptied so no partial data is taken for the file.
        if (n <= 0) {
            out.clear();
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Up to maxCount zero-terminated names of a DROPFILES list, one after another.
QStringList dropNames(const std::vector<std::uint8_t> &m, std::int64_t maxCount)
{
    QStringList names;
    // Too short to hold the DROPFILES header, so there is no list offset to read.
    if (m.size() < platform::kDropFilesHeaderSize)
        return names;
    // The first four bytes are the little-endian offset of the name list from the start of the
    // block.
    const std::uint32_t listOffset =
        std::uint32_t(m[0]) | (std::uint32_t(m[1]) << 8) | (std::uint32_t(m[2]) << 16) | (std::uint32_t(m[3]) << 24);
    std::size_t pos = listOffset;
    // maxCount caps how many names are taken; each name is read as little-endian UTF-16 code units
    // until a zero pair.
    while (names.size() < maxCount && pos + 1 < m.size()) {
        QString name;
        while (pos + 1 < m.size() && (m[pos] | m[pos + 1])) {
            name += QChar(char16_t(m[pos] | (m[pos + 1] << 8)));
            pos += 2;
        }
        // Steps over the zero terminator of the name just read.
        pos += 2;
        if (name.isEmpty())   // the empty name closes the list
            break;
        names << name;
    }
    return names;
}

bool wideDropList(const std::vector<std::uint8_t> &m)
{
    // Bytes 16 to 19 of the DROPFILES header are its wide-character flag; any non-zero byte means
    // the names are UTF-16.
    return m.size() >= platform::kDropFilesHeaderSize && (m[16] | m[17] | m[18] | m[19]) != 0;
}

} // namespace

bool c32bppDIB::loadEncoded(int fileHandle, const QString &fileName, ByteArray &bytes, std::int32_t iconCx,
                            std::int32_t iconCy, std::int32_t start, std::int32_t length, bool saveFormat,
                            std::int32_t iconBitDepth)
{
    // The surface is emptied before any decoder runs, so every path that reaches a decoder ends
    // either with an image or with none.
    DestroyDIB();
    if (iconCx < 0)
        iconCx = 0;
    if (iconCy < 0)
        iconCy = 0;
    if (iconBitDepth < 0 || iconBitDepth > 32)
        iconBitDepth = 32;
    // A local copy of the token is handed to the PNG and icon decoders.
    std::uint32_t token = m_gdiToken;
    // The first decoder that knew the data and said why it gave no image
    // names the reason.
    platform::Error why;
    // Only the first reason is kept: a later decoder that merely fails to recognise the data
    // cannot overwrite why an earlier one rejected it.
    auto note = [&why](const platform::Error &e) {
        if (why.ok())
            why = e;
    };
    cPNGparser png;
    // PNG reads a file straight from the descriptor; only if it does not recognise the data is the
    // whole file read into bytes for the other decoders.
    bool recognised = fileHandle >= 0 ? png.LoadFile(fileHandle, fileName, *this, token)
                                      : png.LoadStream(bytes.span(), *this, start, length, token);
    note(png.error());
    if (!recognised) {
        if (fileHandle >= 0) {
            if (!readWholeFile(fileHandle, bytes)) {
                DestroyDIB();
                m_loadError = platform::Error(platform::ErrorCode::Io, QStringLiteral("the file could not be read"));
                return false;
            }
            // From here on a file is handled like a stream covering the entire array.
            start = 0;
            length = std::int32_t(bytes.size());
        }
        cGIFparser gif;
        recognised = gif.LoadStream(bytes.span(), *this, start, length);
        note(gif.error());
        if (!recognised) {
            cICOparser ico;
            recognised = ico.LoadStream(bytes, iconCx, iconCy, this, start, length, iconBitDepth, token);
            // The icon decoder's error is kept only when it produced no pixels at all.
            if (!m_handle)
                note(ico.error());
        }
        // An icon directory with an unusable entry may still have given the
        // chosen entry's pixels; the bitmap decoder is the last resort only.
        if (!recognised && !m_handle) {
            cBMPparser bmp;
            recognised = bmp.LoadStream(bytes.span(), *this, start, length);
            note(bmp.error());
        }
    }
    // Success is judged by whether a bitmap handle exists, not by which decoder recognised the
    // data.
    if (!m_handle) {
        DestroyDIB();
        // With no reason from any decoder the data was not recognised by any of them, which gives
        // the Unsupported error.
        m_loadError = why ? why
                          : platform::Error(platform::ErrorCode::Unsupported,
                                            QStringLiteral("not a recognised image (PNG, GIF, icon, cursor, bitmap "
                                                           "or JPEG)"));
        return false;
    }
    m_loadError.clear();
    if (saveFormat) {
        // bytes is empty only when PNG decoded straight from a file; in every other case the whole
        // array is kept, including bytes outside start..length of a stream.
        if (!bytes.empty() || fileHandle < 0) {
            setOriginalBytes(bytes.span());
        } else {
            // A PNG decoded straight from the file: read it again whole.
            ByteArray file;
            // If this second read fails the load still succeeds, just without original bytes.
            if (readWholeFile(fileHandle, file))
                setOriginalBytes(file.span());
        }
    }
    return true;
}

bool c32bppDIB::LoadPicture_File(const QString &FileName, std::int32_t iconCx, std::int32_t iconCy, bool SaveFormat,
                                 std::int32_t iconBitDepth)
{
    const int fd = OpenFileHandle(FileName, true, useWideFileNames());
    if (fd == INVALID_HANDLE_VALUE) {
        // errno is copied at once so the later calls cannot change it before it is turned into the
        // message.
        const int error = errno;
        m_loadError = platform::Error(error == ENOENT ? platform::ErrorCode::NotFound : platform::ErrorCode::Io,
                                      QStringLiteral("cannot open the file (%1)")
                                          .arg(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Checked before decoding, so a special file, a file over 2 GB or one of 56 bytes or fewer is
    // rejected with the surface left as it was.
    if (const std::int64_t size = regularFileSize(fd); size < kMinimumBytes) {
        CloseFileHandle(fd);
        m_loadError = size < 0 ? platform::Error(platform::ErrorCode::Unsupported,
                                                 QStringLiteral("not a regular file, or larger than 2 GB"))
                               : tooShort(size);
        return false;
    }
    ByteArray bytes;
    // Start and length are 0 here because a file is always taken whole.
    const bool ok = loadEncoded(fd, FileName, bytes, iconCx, iconCy, 0, 0, SaveFormat, iconBitDepth);
    // The descriptor is closed after decoding, since loadEncoded may read it again to keep the
    // original bytes.
    CloseFileHandle(fd);
    return ok;
}

bool c32bppDIB::LoadPicture_Stream(ByteArray &inStream, std::int32_t iconCx, std::int32_t iconCy,
                                   std::int32_t streamStart, std::int32_t streamLength, bool SaveFormat,
                                   std::int32_t iconBitDepth)
{
    if (inStream.empty() || inStream.size() > std::size_t(INT32_MAX)) {
        m_loadError = inStream.empty() ? tooShort(0)
                                       : platform::Error(platform::ErrorCode::TooLarge,
                                                         QStringLiteral("more than 2 GB of data"));
        return false;
    }
    if (streamStart < 0)
        streamStart = 0;
    // A length of 0 means the rest of the array: with 100 bytes and streamStart 60 the length is
    // 40, below 57, so the call fails before any decoder runs.
    if (streamLength == 0)
        streamLength = std::int32_t(std::int64_t(inStream.size()) - streamStart);
    if (streamLength < kMinimumBytes) {
        m_loadError = tooShort(streamLength);
        return false;
    }
    return loadEncoded(-1, {}, inStream, iconCx, iconCy, streamStart, streamLength, SaveFormat, iconBitDepth);
}

bool c32bppDIB::LoadPicture_Resource(const QVariant &ResIndex, const QVariant &ResSection,
                                     const platform::ResourceModule *VBglobal, std::int32_t iconCx,
                                     std::int32_t iconCy, std::int32_t streamStart, std::int32_t streamLength,
                                     std::int32_t iconBitDepth)
{
    const platform::ResourceModule &module = VBglobal ? *VBglobal : platform::AppResources();
    const int type = ResSection.typeId();
    // A string or byte-array section names raw data, which is decoded like any other stream and
    // never kept as original bytes.
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        std::vector<std::uint8_t> data;
        if (!module.LoadResData(ResIndex, ResSection.toString(), data)) {
            m_loadError = platform::Error(platform::ErrorCode::NotFound, QStringLiteral("no such resource"));
            return false;
        }
        ByteArray bytes(data);
        return LoadPicture_Stream(bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
    }
    bool isNumber = false;
    const int kind = ResSection.toInt(&isNumber);
    // The kind must fit a 16-bit value; this path and the picture path below answer false without
    // touching loadError.
    if (!isNumber || kind < -32768 || kind > 32767)
        return false;
    const platform::Picture picture = module.LoadResPicture(ResIndex, std::int16_t(kind));
    if (!picture)
        return false;
    return LoadPicture_StdPicture(picture);
}

bool c32bppDIB::LoadPicture_StdPicture(const platform::Picture &Picture)
{
    // Emptying comes first, so even a null picture leaves the surface without image.
    DestroyDIB();
    if (!Picture)
        return false;
    // Icons go to the icon decoder, every other picture kind except PICTYPE_NONE to the bitmap
    // decoder; PICTYPE_NONE produces no handle and so fails below.
    if (Picture->Type() == platform::PICTYPE_ICON)
        cICOparser().ConvertstdPicTo32bpp(Picture, *this);
    else if (Picture->Type() != platform::PICTYPE_NONE)
        cBMPparser().ConvertstdPicTo32bpp(Picture, *this, 0);
    if (!m_handle) {
        DestroyDIB();
        return false;
    }
    return true;
}

bool c32bppDIB::LoadPicture_ByHandle(gdi::HGDIOBJ Handle)
{
    if (!Handle)
        return false;
    platform::Picture picture;
    if (gdi::GetObjectType(Handle) == gdi::OBJ_BITMAP) {
        picture = platform::OleCreatePictureIndirect(platform::PICTYPE_BITMAP, Handle, true);
    } else {
        gdi::ICONINFO info;
        // GetIconInfo hands out copies of the icon's mask and colour bitmaps, which are deleted
        // here at once; a monochrome icon has no colour bitmap, so that one is checked first.
        if (gdi::GetIconInfo(Handle, info)) {
            gdi::DeleteObject(info.hbmMask);
            if (info.hbmColor)
                gdi::DeleteObject(info.hbmColor);
            picture = platform::OleCreatePictureIndirect(platform::PICTYPE_ICON, Handle, true);
        }
    }
    // A handle that is neither a bitmap nor an icon gives no picture and is left untouched.
    if (!picture)
        return false;
    // The temporary picture owns the handle: releasing it destroys the handle.
    return LoadPicture_StdPicture(picture);
}

bool c32bppDIB::LoadPicture_ClipBoard()
{
    // The four picture formats are checked before the clipboard picture is requested, so
    // clipboards holding only other data answer false at once.
    const bool hasPicture = platform::ClipboardHasFormat(platform::CF_BITMAP) ||
                            platform::ClipboardHasFormat(platform::CF_DIB) ||
                            platform::ClipboardHasFormat(platform::CF_ENHMETAFILE) ||
                            platform::ClipboardHasFormat(platform::CF_METAFILEPICT);
    if (!hasPicture)
        return false;
    const platform::Picture picture = platform::ClipboardPicture();
    if (!picture)
        return false;
    return LoadPicture_StdPicture(picture);
}

bool c32bppDIB::LoadPicture_FromOrignalFormat(std::int32_t iconCx, std::int32_t iconCy, std::int32_t iconBitDepth)
{
    if (m_original.empty()) {
        m_loadError = platform::Error(platform::ErrorCode::NotFound, QStringLiteral("no original bytes are kept"));
        return false;
    }
    // The decoders work on a copy, because the load replaces m_original with the decoded bytes
    // while they would still be reading it.
    ByteArray copy(m_original);
    return LoadPicture_Stream(copy, iconCx, iconCy, 0, 0, true, iconBitDepth);
}

bool c32bppDIB::GetDroppedFileNames(platform::DataObject *OLEDragDrop_DataObject)
{
    if (!OLEDragDrop_DataObject || !OLEDragDrop_DataObject->GetFormat(platform::CF_HDROP))
        return false;
    std::vector<std::uint8_t> memory;
    if (!OLEDragDrop_DataObject->GetData(platform::CF_HDROP, memory) || memory.empty())
        return false;
    // Only a wide-character list replaces the names; otherwise the existing list is left unchanged
    // and the call still answers true.
    if (wideDropList(memory)) {
        // The new list never has more entries than the list it replaces.
        const QStringList names = dropNames(memory, OLEDragDrop_DataObject->Files.size());
        OLEDragDrop_DataObject->Files = names;
    }
    return true;
}

std::int32_t c32bppDIB::GetPastedFileNames(QStringList &ListOfFiles)
{
    std::vector<std::uint8_t> memory;
    if (!platform::ClipboardFileDrop(memory))
        return 0;
    QStringList names;
    if (wideDropList(memory)) {
        names = dropNames(memory, INT32_MAX);
    } else {
        // A narrow list is read name by name until the first empty answer, which ends it.
        for (std::uint32_t i = 0;; ++i) {
            const QString name = platform::DragQueryFileA(memory, i);
            if (name.isEmpty())
                break;
            names << name;
        }
    }
    ListOfFiles = names;
    return std::int32_t(names.size());
}

} // namespace imaging
