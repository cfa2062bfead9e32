#pragma once

#include "platform/db/OutputPermit.h"

#include <QString>
#include <QStringList>

class QWidget;

// The bar-code label of an asset record ("条码" of the grid window, "窗体打印" of the asset
// register's data form): the label template "模板\tiaoma.frm" over the record's label query,
// shown in the preview "标签预览".
namespace AssetLabel {

// The label query over a register with the given columns: its fields are bh, mc, lb, xh, sccj,
// ccrq, bm, syqk, cfdd and bgy; a field whose column the register lacks is empty text, so an
// edition's register without 保管员 still prints its label. One parameter :bh, the record's
// 编号.
QString LabelSql(const QStringList &registerColumns);

// Shows the label of the asset with the number; "报表文件tiaoma.frm未发现错误!" when the
// template is missing or cannot be laid out. A query that fails, or finds no asset of that
// number, says so instead of showing an empty label. Columns the permit does not show print
// empty.
void PrintAssetLabel(const QString &number, const PrintPermit &permit, QWidget *parent = nullptr);

} // namespace AssetLabel
