/*
 * Reads the chart page's title and artist rows and its date from a parsed document, and builds the
 * lines shown under the chart.
 */
#include "sources/chart.h"

namespace sources {

QList<ChartRow> readChartRows(const platform::HtmlDocument &doc, QString &currentTitle)
{
    QList<ChartRow> rows;
    for (const platform::HtmlElement &a : doc.getElementsByTagName(QStringLiteral("a"))) {
        const QString onclick = a.onclick();
        // The title test runs before the address test, so an anchor that passes both adds a row
        // whose title and artist are both its own text.
        if (!onclick.isNull() && onclick.contains(QLatin1String("playMusicSong('")))
            currentTitle = a.outerText();
        if (a.href().contains(QLatin1String("/artist.asp?"))) {
            // Rows before the first title anchor take the title passed in by the caller.
            rows.append({currentTitle, a.outerText()});
            if (rows.size() > kMaxChartRows)
                break;
        }
    }
    return rows;
}

std::optional<QString> readChartDate(const platform::HtmlDocument &doc)
{
    for (const platform::HtmlElement &span : doc.getElementsByTagName(QStringLiteral("span")))
        if (span.className() == QLatin1String("list_date"))
            return span.outerText();
    return std::nullopt;
}

QString chartDateLine(const QString &spanText)
{
    // The span text is joined to the suffix with no space between them.
    return spanText + QStringLiteral("기준의 자료입니다.[실시간]");
}

QString chartFailureLine(const QString &cause)
{
    return QStringLiteral("차트를 불러오지 못했습니다 (%1)").arg(cause);
}

} // namespace sources
