// Font, grid, control and file routines of Globals (declared in Globals.h).
#include "core/Globals.h"

#include "platform/settings/AppPaths.h"
#include "platform/text/ConversionError.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <cmath>

QString FontToStr(const QFont &font, int color, int pixelsPerInch)
{
    if (pixelsPerInch <= 0)
        pixelsPerInch = 96;
    int height;
    int size;
    if (font.pointSizeF() > 0) {
        height = -qRound(font.pointSizeF() * pixelsPerInch / 72.0);
        size = qRound(font.pointSizeF());
    } else {
        height = -font.pixelSize();
        size = qRound(font.pixelSize() * 72.0 / pixelsPerInch);
    }
    auto flag = [](bool on) { return on ? u'y' : u'n'; };
    return QStringLiteral("%1|%2|%3|%4|%5|%6|")
               .arg(color)
               .arg(height)
               .arg(font.family())
               .arg(font.fixedPitch() ? 2 : 0)
               .arg(pixelsPerInch)
               .arg(size)
           + flag(font.bold()) + flag(font.italic()) + flag(font.underline())
           + flag(font.strikeOut());
}

void StrToFont(const QString &text, QFont &font, int *color)
{
    if (text.isEmpty())
        return;
    qsizetype pos = 0;
    // Separators before a token are skipped, as stored layouts were read.
    auto nextToken = [&] {
        while (pos < text.size() && text[pos] == u'|')
            ++pos;
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != u'|')
            ++pos;
        return text.mid(start, pos - start);
    };
    auto number = [&](const QString &token) {
        bool ok = false;
        const int v = token.trimmed().toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(token));
        return v;
    };
    // Everything is read before anything is set, so a bad text leaves the font as it was.
    const int c = number(nextToken());
    const int height = number(nextToken());
    const QString name = nextToken();
    const int pitch = number(nextToken());
    int ppi = number(nextToken());
    const int size = number(nextToken());
    const QString flags = text.mid(pos + 1, 4);
    auto flagAt = [&](int i) { return i < flags.size() && flags[i] == u'y'; };

    if (color)
        *color = c;
    if (!name.isEmpty())
        font.setFamily(name); // Windows names such as "宋体" are left to fontconfig
    font.setFixedPitch(pitch == 2);
    if (ppi <= 0)
        ppi = 96;
    // The size wins over the height, as the size is the later of the two.
    if (size > 0)
        font.setPointSize(size);
    else if (height != 0)
        font.setPointSizeF(std::abs(height) * 72.0 / ppi);
    font.setBold(flagAt(0));
    font.setItalic(flagAt(1));
    font.setUnderline(flagAt(2));
    font.setStrikeOut(flagAt(3));
}

void FitGridColumns(QTableView *grid)
{
    if (!grid)
        return;
    QHeaderView *header = grid->horizontalHeader();
    int sum = 0;
    int last = -1;
    for (int i = 0; i < header->count(); ++i) {
        const int logical = header->logicalIndex(i);
        if (header->isSectionHidden(logical))
            continue;
        sum += header->sectionSize(logical);
        last = logical;
    }
    const double factor = sum > 0 ? (grid->width() - 40) / double(sum) : 0;
    // A grid too narrow to show anything keeps its widths rather than getting none.
    if (factor <= 0)
        return;
    for (int i = 0; i < header->count(); ++i) {
        const int logical = header->logicalIndex(i);
        if (header->isSectionHidden(logical))
            continue;
        // Ties to the even integer, as the widths were always rounded.
        const double width = std::nearbyint(header->sectionSize(logical) * factor + 0.9);
        header->resizeSection(logical, int(width));
    }
    if (factor > 1)
        header->resizeSection(last, header->sectionSize(last) + 30);
}

int CompareControlPos(const QWidget *a, const QWidget *b)
{
    const QRect ga = a->geometry();
    const QRect gb = b->geometry();
    return ga.top() != gb.top() ? ga.top() - gb.top() : ga.left() - gb.left();
}

bool ListFiles(const QString &pathMask, int attributes, QStringList &list)
{
    const QFileInfo mask(AppPaths::path(pathMask));
    QString pattern = mask.fileName();
    if (pattern == u"*.*")
        pattern = QStringLiteral("*"); // also names without an extension
    QDir::Filters filters = QDir::Files;
    if (attributes & 2)
        filters |= QDir::Hidden;
    if (attributes & 4)
        filters |= QDir::System;
    if (attributes & 16)
        filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    const QStringList names = QDir(mask.path()).entryList({pattern}, filters, QDir::Name);
    list << names;
    return !names.isEmpty();
}
