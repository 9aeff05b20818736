// Every skin control of the program's own window definitions, read and written
// back, gives the stored form kept in golden/stored_forms.txt (key order,
// spelling and the values left out at their defaults), and reading that
// written form again writes it unchanged. Stored definitions depend on both.
#include "controls/alphaimage.h"
#include "controls/candybutton.h"
#include "controls/caption.h"
#include "controls/progressbar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace controls;

namespace {

// Reads a control of the kind its section name says and writes it again.
PropertyBag readAndWrite(QWidget *host, const QString &name, const PropertyBag &stored)
{
    PropertyBag out;
    if (name.startsWith(QLatin1String("aic"))) {
        aicAlphaImage c(host, false); // as the image source editor holds it, keeping the file's bytes
        c.ReadProperties(stored);
        c.WriteProperties(out);
    } else if (name == QLatin1String("Pro")) {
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
    QString text;
    for (const QString &key : bag.keys()) {
        const PropertyValue *v = bag.find(key);
        if (v->type() == PropertyValue::Type::Bytes) {
            const QByteArray bytes = *v->toBytes();
            text += QStringLiteral("%1 = %2 bytes sha1 %3\n")
                        .arg(key)
                        .arg(bytes.size())
                        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
        } else {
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(StoredProperties, TheProgramsWindowsWriteBackTheStoredFormTheyRead)
{
    const QString resources = QStringLiteral(SORIMBA_SOURCE_DIR "/resources/");
    QWidget host;
    host.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QString written;
    for (const QString &form : QDir(resources + "forms").entryList({"*.def"}, QDir::Files, QDir::Name)) {
        // The pictures are compiled into the program; here they come from the folder.
        const QString text = QString::fromUtf8(readAll(resources + "forms/" + form))
                                 .replace(QLatin1String("file::/"), QLatin1String("file:") + resources);
        QString error;
        const auto def = WindowDefinition::parse(text, &error);
        ASSERT_TRUE(def) << form.toStdString() << ": " << error.toStdString();
        for (const ControlDefinition &c : def->controls()) {
            SCOPED_TRACE(::testing::Message() << form.toStdString() << " [" << c.name.toStdString() << "]");
            const PropertyBag once = readAndWrite(&host, c.name, c.properties);
            EXPECT_EQ(describe(readAndWrite(&host, c.name, once)).toStdString(), describe(once).toStdString());
            written += QStringLiteral("[%1 %2]\n").arg(form, c.name) + describe(once);
        }
    }

    const QString golden = QStringLiteral(SORIMBA_SOURCE_DIR "/tests/controls/golden/stored_forms.txt");
    const char *update = std::getenv("SORIMBA_UPDATE_GOLDEN");
    if (update && *update && QByteArray(update) != "0") {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << golden.toStdString();
        out.write(written.toUtf8());
        return;
    }
    EXPECT_EQ(written.toStdString(), readAll(golden).toStdString())
        << "the stored form differs from " << golden.toStdString()
        << "; if the change is intended, refresh with SORIMBA_UPDATE_GOLDEN=1 ctest -R StoredProperties";
}
