#pragma once

#include "platform/db/Connection.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

// One goods item's quantities by colour and size, read from one source: the colour-and-size
// stock "tkc" (of the warehouse, 0 = every warehouse), the opening-stock journal rows
// "tempxsph" (document value: the warehouse the journal names), or the colour-and-size lines of
// a purchase "jhspmx", purchase return "thspmx", sale "lsxsspmx" or sales return "xsthspmx"
// (document value: the bill's number; lines of 0 or less are not read). Opening-stock rows
// carry no size: they count under the goods item's own size. Colours and sizes come in the
// order the rows are read; rows of one colour and size are added together. An unknown source
// gives no rows. Raises DbError when a statement fails.
struct ColorSizeMatrix {
    QStringList colours;
    QStringList sizes;
    QHash<QString, QHash<QString, qint64>> quantities;   // colour -> size -> quantity

    qint64 quantity(const QString &colour, const QString &size) const
    {
        return quantities.value(colour).value(size);
    }
};
ColorSizeMatrix ReadColorSizeMatrix(const QString &goodsId, const QString &documentValue,
                                    const QString &source, int warehouseId,
                                    Db::Connection &c = Db::shared());

// "详细信息": the goods item's data over its colour-and-size matrix with row and column totals.
// It only reads: what is typed into the cells is never stored.
class Tfrmspmx : public QDialog
{
    Q_OBJECT
public:
    // warehouseId: the shop's current warehouse, for the "tkc" source.
    Tfrmspmx(const QString &goodsId, const QString &documentValue, const QString &source,
             int warehouseId, QWidget *parent = nullptr);

    QTableWidget *StringGrid1 = nullptr;
    QPushButton *btnExit = nullptr;   // "退出(F6)"

    // The value shown after a goods label ("商品编号：" ... "备    注：").
    QString goodsValue(const QString &label) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillMatrix(const ColorSizeMatrix &m);
    void fillGoods(const QString &goodsId);
    void fitCells();

    QHash<QString, QLabel *> m_values;
};

// Shows the viewer modally for the goods item, document value and source.
void ShowColorSizeDetail(const QString &goodsId, const QString &documentValue,
                         const QString &source);
