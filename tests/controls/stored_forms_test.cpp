// What each skin control writes is what it read: every key of a definition
// that sets all of them off their defaults comes back with its value, and the
// controls of the program's own window definitions write back the stored form
// kept in golden/stored_forms.txt (key order, spelling and the values left out
// at their defaults), which read again writes unchanged. Stored definitions
// depend on all three.
#include "controls/alphaimage.h"
#include "controls/candybutton.h"
#include "controls/caption.h"
#include "controls/progressbar.h"
#include "support/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace controls;

namespace {

// Reads a control of the kind its section name says and writes it again.
PropertyBag readAndWrite(QWidget *host, const QString &name, const PropertyBag &stored)
{
    // Starting from an empty bag means only the keys that the control itself writes end up in the
    // result.
    PropertyBag out;
    // The kind is chosen by name. A section starting with "aic" is an alpha image, exactly "Pro"
    // is a progress bar, and a section starting with "CandyButton" or "cmd" is a button. Anything
    // else, such as "lblAll", falls through to Caption.
    if (name.startsWith(QLatin1String("aic"))) {
        aicAlphaImage c(host, false); // as the image source editor holds it, keeping the file's bytes
        c.ReadProperties(stored);
        c.WriteProperties(out);
    } else if (name == QLatin1String("Pro")) {
        // The progress bar and the caption read the stored bag in their constructors, so a
        // temporary built from it can be written at once.
        ProgressBar(name, stored, host).writeProperties(out);
    } else if (name.startsWith(QLatin1String("CandyButton")) || name.startsWith(QLatin1String("cmd"))) {
        CandyButton c(host);
        c.ReadProperties(stored);
        c.WriteProperties(out);
    } else {
        Caption(name, stored, host).writeProperties(out);
    }
    return out;
}

// The stored text, with image bytes as their size and digest.
QString describe(const PropertyBag &bag)
{
    // Keys come out in the bag's own order, so the text also checks the order of the keys, not
    // just their values.
    QString text;
    for (const QString &key : bag.keys()) {
        const PropertyValue *v = bag.find(key);
        // Byte values appear only as their length and SHA-1 hex digest, which keeps the golden
        // text short while still catching any change in the bytes.
        if (v->type() == PropertyValue::Type::Bytes) {
            const QByteArray bytes = *v->toBytes();
            text += QStringLiteral("%1 = %2 bytes sha1 %3\n")
                        .arg(key)
                        .arg(bytes.size())
                        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
        } else {
            // Every other value is written through a one-key bag's toText, so it is spelled
            // exactly as the stored form spells it.
            PropertyBag one;
            one.write(key, *v);
            text += one.toText();
        }
    }
    return text;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing golden file shows up as a
    // difference rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key absent from the bag gives an empty description, so a key that was dropped on writing fails
// the comparison under its own name.
QString oneKey(const PropertyBag &bag, const QString &key)
{
    PropertyBag one;
    if (const PropertyValue *v = bag.find(key))
        one.write(key, *v);
    return describe(one);
}

} // namespace

TEST(StoredProperties, EveryKeyOffItsDefaultIsWrittenBackAsRead)
{
    // The same icon file serves as a picture, as raw image bytes and as a mouse icon, so each kind
    // of value goes through the round trip.
    const QByteArray icon = "file:" + testsupport::sourceDir().toUtf8() + "/resources/pictures/note.ico";
    const struct {
        const char *section; // the section name says the kind of control
        QByteArray keys;
    } controls[] = {
        {"CandyButton1",
         "Enabled = false\nFont = font(\"DejaVu Sans\", 11, bold)\nCaption = \"검 색\"\nIconHighLite = true\n"
         "IconHighLiteColor = rgb(1, 2, 3)\nCaptionHighLite = true\nCaptionHighLiteColor = rgb(4, 5, 6)\n"
         "ForeColor = rgb(7, 8, 9)\nPicture = picture(" + icon + ")\nPictureAlignment = 2\nStyle = 3\n"
         "Checked = true\nColorButtonHover = rgb(10, 11, 12)\nColorButtonUp = rgb(13, 14, 15)\n"
         "ColorButtonDown = rgb(16, 17, 18)\nBorderBrightness = -40\nColorBright = rgb(19, 20, 21)\n"
         "DisplayHand = true\nColorScheme = 1\n"},
        {"lblAll",
         "Caption = \"검 색 어\"\nBorders = 3\nTransparent = false\nAutoSize = true\n"
         "Font = font(\"DejaVu Sans\", 12, italic)\nBackColor = rgb(1, 2, 3)\nCaptionINColor = rgb(4, 5, 6)\n"
         "CaptionOUTColor = rgb(7, 8, 9)\nCaptionTransparent = true\nCaptionOutlined = false\n"
         "DisplayVertikal = true\nDisplayType = 2\nMouseIcon = picture(" + icon + ")\nMousePointer = 2\n"
         "CaptionGradientStart = rgb(10, 11, 12)\nCaptionGradientEnds = rgb(13, 14, 15)\n"
         "CaptionGradientchangeColor = true\nCaptionGradientTyp = 1\nEnabled = false\nCaptionAligmend = 2\n"
         "CaptionShadowed = true\nCaptionPicture = picture(" + icon + ")\n"},
        {"Pro",
         "Orientations = 2\nMax = 400\nMin = 10\nValue = 120\nRoundedValue = 3\nEnabled = false\nTheme = 4\n"
         "TextStyle = 2\nTextFont = font(\"DejaVu Sans\", 10, bold)\nTextForeColor = rgb(1, 2, 3)\n"
         "TextAlignment = 4\nText = \"받는중\"\nTextEffectColor = rgb(4, 5, 6)\nTextEffect = 3\n"
         "PBSCustomeColor2 = rgb(7, 8, 9)\nPBSCustomeColor1 = rgb(10, 11, 12)\n"},
        {"aicAll",
         "Image = bytes(" + icon + ")\nScaler = 4\nOpacity = 60\nMirror = 1\nAngle = 30\nEnabled = false\n"
         "MPointer = 2\nOLEdrop = 1\nMIcon = picture(" + icon + ")\nGrayScale = 2\nHitTest = 2\nProps = 405\n"
         "MaskUsed = true\nMaskColor = 255\nMaskSource = 1\nMask = 65280\nShadowColor = 128\nShadowDepth = 4\n"
         "ShadowX = 3\nShadowY = -2\nShadowOpacity = 70\nScaleCx = 40\nScaleCy = 30\nIconWidth = 48\n"
         "IconHeight = 48\nIconDepth = 32\n"}, // the icon's PNG entry
    };
    QWidget host;
    // The host font is fixed, and the controls created on it start from that font in every run.
    host.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    for (const auto &c : controls) {
        SCOPED_TRACE(c.section);
        QString error;
        // Prefixing a section header turns the key list into a definition with a single control,
        // whose name picks its kind in readAndWrite.
        const auto def = WindowDefinition::parse(QStringLiteral("[%1]\n").arg(QLatin1String(c.section))
                                                     + QString::fromUtf8(c.keys), &error);
        ASSERT_TRUE(def) << error.toStdString();
        const PropertyBag &stored = def->controls().at(0).properties;
        const PropertyBag written = readAndWrite(&host, QString::fromLatin1(c.section), stored);
        // The key lists must match in order as well as content, so no key is dropped, added or
        // moved.
        EXPECT_EQ(written.keys(), stored.keys());
        // Comparing key by key points any failure at the one key whose value changed.
        for (const QString &key : stored.keys())
            EXPECT_EQ(oneKey(written, key).toStdString(), oneKey(stored, key).toStdString());
    }
}

TEST(StoredProperties, TheProgramsWindowsWriteBackTheStoredFormTheyRead)
{
    const QString resources = testsupport::sourceDir() + QStringLiteral("/resources/");
    QWidget host;
    host.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QString written;
    // Sorting the forms by name keeps the collected text in the same order on every run, so it can
    // be compared with the golden file.
    for (const QString &form : QDir(resources + "forms").entryList({"*.def"}, QDir::Files, QDir::Name)) {
        // The pictures are compiled into the program; here they come from the folder.
        const QString text = QString::fromUtf8(readAll(resources + "forms/" + form))
                                 .replace(QLatin1String("file::/"), QLatin1String("file:") + resources);
        QString error;
        const auto def = WindowDefinition::parse(text, &error);
        ASSERT_TRUE(def) << form.toStdString() << ": " << error.toStdString();
        for (const ControlDefinition &c : def->controls()) {
            SCOPED_TRACE(::testing::Message() << form.toStdString() << " [" << c.name.toStdString() << "]");
            // The first write gives the stored form. Reading that form back and writing it again
            // must reproduce it exactly.
            const PropertyBag once = readAndWrite(&host, c.name, c.properties);
            EXPECT_EQ(describe(readAndWrite(&host, c.name, once)).toStdString(), describe(once).toStdString());
            // Each section header names both the form and the control, so one control name used in
            // two forms still gives two sections.
            written += QStringLiteral("[%1 %2]\n").arg(form, c.name) + describe(once);
        }
    }

    const QString golden = testsupport::sourceDir() + QStringLiteral("/tests/controls/golden/stored_forms.txt");
    const char *update = std::getenv("SORIMBA_UPDATE_GOLDEN");
    // A non-empty value other than "0" rewrites the golden file from this run and returns without
    // comparing.
    if (update && *update && QByteArray(update) != "0") {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << golden.toStdString();
        out.write(written.toUtf8());
        return;
    }
    // Section by section, so that a difference names its control.
    const auto sections = [](const QString &text) {
        // Splitting on "\n[" strips the bracket from every piece after the first. For example, "[a
        // x]\nk = 1\n[b y]\n" splits into "[a x]\nk = 1" and "b y]\n", and the loop below restores
        // "[b y]\n".
        QStringList out = text.split(QStringLiteral("\n["));
        for (int i = 1; i < out.size(); ++i)
            out[i].prepend(QLatin1Char('['));
        return out;
    };
    // Both texts are split the same way, so the first section's lost trailing newline is lost on
    // both sides.
    const QStringList actual = sections(written), expected = sections(QString::fromUtf8(readAll(golden)));
    EXPECT_EQ(actual.size(), expected.size()) << "the stored form differs from " << golden.toStdString();
    // Only sections present on both sides are compared here. Extra or missing sections show up
    // through the size check above.
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString())
            << "the stored form differs from " << golden.toStdString()
            << "; if the change is intended, refresh with SORIMBA_UPDATE_GOLDEN=1 ctest -R StoredProperties";
}
